// IPv4 stream sockets with bounded waits, name resolution and the list of the
// machine's interfaces.
#pragma once
#include <cstdint>

// An opaque socket handle; all bits set means no socket.
using OsSocketHandle = intptr_t;
constexpr OsSocketHandle OsInvalidSocket = -1;

// The error number a wait that ran out reports (WSAETIMEDOUT / ETIMEDOUT).
int OsTimedOutError();

// What a socket error number means, for a line that a user reads.
enum class OsNetErrorKind { Other, TimedOut, Refused, Unreachable, Reset };
OsNetErrorKind OsClassifyNetError(int error);

// Begins one use of the socket layer (Windows: WSAStartup with the given
// version); false with the error number on failure. Every successful call is
// matched by one OsNetCleanup.
bool OsNetStartup(uint16_t version, int& error);
void OsNetCleanup();

OsSocketHandle OsSocketCreate(int& error);
void OsSocketClose(OsSocketHandle socket);

// The platform's dotted-address parser (inet_addr): false when the text is not
// an address; "255.255.255.255" parses to all bits set.
bool OsParseDottedAddress(const char* text, uint32_t& address);
// First IPv4 address of a host name from the resolver, network byte order.
// The lookup is awaited at most timeoutMs; one that runs out fails with
// OsTimedOutError.
bool OsResolveHostName(const char* host, uint32_t& address, int32_t timeoutMs, int& error);
// Four decimal numbers joined by dots.
void OsDottedAddress(uint32_t address, char (&text)[16]);

// Connects within timeoutMs; a connect that runs out fails like a refused one.
bool OsSocketConnect(OsSocketHandle socket, uint32_t address, uint16_t port, int32_t timeoutMs, int& error);
// One send call once the socket is writable within timeoutMs: the byte count,
// or -1 with the error number.
int OsSocketSend(OsSocketHandle socket, const char* data, int length, int32_t timeoutMs, int& error);
// One receive call once data is readable within timeoutMs: the byte count, 0
// when the peer closed, -1 with the error number (OsTimedOutError when the
// wait ran out).
int OsSocketReceive(OsSocketHandle socket, char* buffer, int length, int32_t timeoutMs, int& error);

// One interface entry as the system lists it: flags (4 = loopback) at offset 0,
// the interface's socket address at offset 4 (IPv4 address at offset 8),
// broadcast address at 28 and network mask at 52.
constexpr int OsInterfaceEntrySize = 76;
// Fills area with up to size / 76 IPv4 interface entries in the system's order
// and returns the number of bytes written, 0 on any failure.
int OsListInterfaceEntries(unsigned char* area, int size);

// Tests only: where OsListInterfaceEntries takes its entries from (null:
// the system's list again).
void OsSetInterfaceSourceForTests(int (*source)(unsigned char* area, int size));
// Tests only: make the next startups fail with this error (0: succeed again),
// and count the cleanups made so far.
void OsFailNetStartupForTests(int error);
// Tests only: the resolver call that OsResolveHostName makes on its worker
// (null: the system's again).
void OsSetHostLookupForTests(bool (*lookup)(const char* host, uint32_t& address, int& error));
int OsNetCleanupCountForTests();
