// The update systems, domains and address-check servers, and the endpoint
// overrides that move their hosts.
#include "core/update_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/endpoints.h"

namespace {
// Holds the request templates and the server tables, and lets four server roles be moved to other
// hosts and ports. Table rows point into the g_hosts buffers, so rewriting a buffer moves every
// row that uses it, while ports and sign-up addresses are copies that ApplyPorts must refresh.
// SetEndpoint and ResetEndpoints both change the buffers and overrides first and call ApplyPorts
// last. Nothing here locks, so changes must not overlap with readers.
const char TemplateA[] =
    "GET ###SERVER###/nic/update.net?system=dyndns&hostname=###HOST###&myip=###IP###"
    "&wildcard=###WILDCARD###&mx=###MAILEXT###&backmx=###BACKUPMX### HTTP/1.1\r\n";
const char TemplateB[] =
    "GET ###SERVER###/nic/offline.net?system=dyndns&hostname=###HOST###&offline=YES HTTP/1.1\r\n";
const char TemplateC[] =
    "GET ###SERVER###/nic/update.net?system=custom&hostname=###HOST###&myip=###IP###"
    "&wildcard=###WILDCARD###&mx=###MAILEXT###&backmx=###BACKUPMX### HTTP/1.1\r\n";
const char TemplateD[] =
    "GET ###SERVER###/nic/offline.net?system=custom&hostname=###HOST###&offline=YES HTTP/1.1\r\n";
const char TemplateE[] =
    "GET ###SERVER###/nic?action=edit&started=1&hostname=YES&host_id=###HOST###&myip=###IP###"
    "&wildcard=###WILDCARD### HTTP/1.1\r\n";
const char CheckTemplate[] = "GET ###SERVER###/ip.net HTTP/1.1\r\n";

constexpr int RoleCount = 4;
// Indexed by EndpointRole cast to int, so the order here and in DefaultPorts must follow that
// enum.
const char* const DefaultHosts[RoleCount] = {endpoints::MakerUpdateHost, endpoints::MakerWebHost,
                                            endpoints::DslReportsHost, endpoints::IpCheckHost};
const int32_t DefaultPorts[RoleCount] = {81, 80, 80, 80};

// Host buffers that the table rows point at; rewritten only by the settings
// load, before any pass runs.
char g_hosts[RoleCount][256];
// Zero means no override, which is why ParseEndpoint refuses port 0.
int32_t g_portOverride[RoleCount];
char g_signUp[3][320];

void BuildSignUps();

struct Init {
    Init() { ResetEndpoints(); }
};
}  // namespace

// ApplyPorts and DomainTable address these rows by index: rows 0 to 2 share the MakerUpdate host
// and port, row 3 follows DslReports. Inserting or moving a row means changing both.
UpdateSystem UpdateSystems[] = {
    {"DynDNS", g_hosts[0], 81, TemplateA, TemplateB, ReturnCodeReply, g_signUp[0]},
    {"DynDNS (custom)", g_hosts[0], 81, TemplateC, TemplateD, ReturnCodeReply, g_signUp[1]},
    {"Zentry", g_hosts[0], 81, TemplateA, nullptr, ReturnCodeReply, g_signUp[2]},
    {"DSL Reports", g_hosts[2], 80, TemplateE, nullptr, PageReply, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr},
};

// FullHostName on the first row keeps UpdateAccount from appending the domain name to the host in
// its bad-credentials notice.
DomainEntry DomainTable[] = {
    {"<dyndns custom>", &UpdateSystems[1], MembersOnly | FullHostName},
    {endpoints::Domain1, &UpdateSystems[0], 0},
    {endpoints::Domain2, &UpdateSystems[0], 0},
    {endpoints::Domain3, &UpdateSystems[0], 0},
    {endpoints::Domain4, &UpdateSystems[0], 0},
    {endpoints::Domain5, &UpdateSystems[0], 0},
    {nullptr, nullptr, 0},
};

// The second row's name is its host buffer, so the name shown moves with the host.
IpCheckServer IpCheckServers[] = {
    {"Corvix", g_hosts[0], 81, CheckTemplate},
    {g_hosts[3], g_hosts[3], 80, CheckTemplate},
    {nullptr, nullptr, 0, nullptr},
};

namespace {
// Fills hosts, ports and sign-up addresses during static initialization; it stands after the
// tables because ResetEndpoints writes into them.
Init g_init;

// Port 80 is left out as the http default: role 0 without an override ends in ":81", role 1 has no
// suffix.
std::string HostPort(int role) {
    std::string text = g_hosts[role];
    int32_t port = g_portOverride[role] ? g_portOverride[role] : DefaultPorts[role];
    if (port != 80) text += ":" + std::to_string(port);
    return text;
}

void BuildSignUps() {
    std::snprintf(g_signUp[0], sizeof g_signUp[0], "http://%s/skyvane/ipreg.net", HostPort(1).c_str());
    std::snprintf(g_signUp[1], sizeof g_signUp[1], "http://%s/nic/mydyndns/custom/add", HostPort(0).c_str());
    std::snprintf(g_signUp[2], sizeof g_signUp[2], "http://%s/nic/create", HostPort(0).c_str());
}

void ApplyPorts() {
    int32_t update = g_portOverride[0] ? g_portOverride[0] : 81;
    for (int i = 0; i < 3; ++i) UpdateSystems[i].ServerPort = update;
    UpdateSystems[3].ServerPort = g_portOverride[2] ? g_portOverride[2] : 80;
    IpCheckServers[0].CheckPort = update;
    IpCheckServers[1].CheckPort = g_portOverride[3] ? g_portOverride[3] : 80;
    BuildSignUps();
}
}  // namespace

// host and port may already be overwritten when this returns false, so callers use them only on
// success.
bool ParseEndpoint(const char* hostPort, std::string& host, int32_t& port) {
    if (!hostPort || !*hostPort) return false;
    std::string text = hostPort;
    host = text;
    port = 0;
    // Splitting at the last colon leaves "a:b" as the host of "a:b:80", which the character check
    // below then refuses.
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        std::string digits = text.substr(colon + 1);
        // At most five digits keeps atoi within range; "70000" gets past this test and fails the
        // next one.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::atoi(digits.c_str());
        if (port < 1 || port > 65535) return false;
    }
    // A host is a DNS name or dotted address: nothing that could bend a request line.
    return !host.empty() && host.size() < sizeof g_hosts[0] &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
               std::string::npos;
}

bool SetEndpoint(EndpointRole role, const char* hostPort) {
    std::string host;
    int32_t port = 0;
    if (!ParseEndpoint(hostPort, host, port)) return false;
    int r = static_cast<int>(role);
    // ParseEndpoint has limited the host to 255 bytes, so the terminator fits too.
    std::memcpy(g_hosts[r], host.c_str(), host.size() + 1);
    // A value without a port stores 0, dropping any earlier override.
    g_portOverride[r] = port;
    ApplyPorts();
    return true;
}

void ResetEndpoints() {
    for (int r = 0; r < RoleCount; ++r) {
        std::strcpy(g_hosts[r], DefaultHosts[r]);
        g_portOverride[r] = 0;
    }
    ApplyPorts();
}

// Points into the live buffer: the pointer stays valid, but its text changes with the next
// SetEndpoint or ResetEndpoints.
const char* EndpointHost(EndpointRole role) { return g_hosts[static_cast<int>(role)]; }

int32_t EndpointPortOverride(EndpointRole role) { return g_portOverride[static_cast<int>(role)]; }

// path is appended unchanged, so it has to bring its own leading "/".
std::string MakerWebAddress(const char* path) { return "http://" + HostPort(1) + path; }

const char* HostHeaderName(const char* host, char (&buffer)[300]) {
    for (int r = 0; r < RoleCount; ++r) {
        // Compares pointers, not text: only a host pointer taken from the tables or EndpointHost
        // matches, and a copy of the same name comes back without a port.
        if (host == g_hosts[r] && g_portOverride[r]) {
            std::snprintf(buffer, sizeof buffer, "%s:%d", host, static_cast<int>(g_portOverride[r]));
            return buffer;
        }
    }
    return host;
}
