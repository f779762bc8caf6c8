// The built-in tables of update systems, domains and address-check servers.
#pragma once
#include <cstdint>
#include <string>

enum ReplyKindValue : int32_t { PageReply = 1, ReturnCodeReply = 2 };
enum DomainFlagBits : int32_t { MembersOnly = 1, FullHostName = 2 };

struct UpdateSystem {
    const char* Name;            // null in the end marker
    const char* ServerHost;
    int32_t ServerPort;
    const char* UpdateTemplate;
    const char* OfflineTemplate; // null: no offline request
    int32_t ReplyKind;
    const char* SignUpUrl;       // null: none
};

struct DomainEntry {
    const char* DomainName;      // null in the end marker
    const UpdateSystem* System;
    int32_t DomainFlags;
};

struct IpCheckServer {
    const char* Name;            // null in the end marker
    const char* CheckHost;
    int32_t CheckPort;
    const char* CheckTemplate;
};

// Rows are fixed; only the host and port fields follow the endpoint settings.
extern UpdateSystem UpdateSystems[];
extern DomainEntry DomainTable[];
extern IpCheckServer IpCheckServers[];

// The four server roles whose host (and optionally port) a deployment may move.
enum class EndpointRole { MakerUpdate, MakerWeb, DslReports, IpCheck };

// hostPort is "host" or "host:port"; the host text replaces the role's host
// in every table row that names it, and a port replaces those rows' port.
// Returns false for an unusable value (tables unchanged).
bool SetEndpoint(EndpointRole role, const char* hostPort);
// The same reading without changing anything; port 0 when none is given.
bool ParseEndpoint(const char* hostPort, std::string& host, int32_t& port);
// Back to the compiled-in constants.
void ResetEndpoints();
// Current host of a role, and the port it was given by an override (0: none).
const char* EndpointHost(EndpointRole role);
int32_t EndpointPortOverride(EndpointRole role);
// "http://" and the maker's web server (with the port of an override) and path.
std::string MakerWebAddress(const char* path);

// The name for a request's Host header: the host itself, or "host:port" when
// the host is a table host whose port was moved by an override.
const char* HostHeaderName(const char* host, char (&buffer)[300]);
