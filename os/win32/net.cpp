// Sockets, name resolution and the interface list on Windows: WinSock with
// select-bounded waits, gethostbyname on a worker with a bounded wait, and
// WSAIoctl for the interface list.
#include "os/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "os/host_lookup.h"

static_assert(sizeof(INTERFACE_INFO) == OsInterfaceEntrySize, "one interface entry is 76 bytes");

namespace {
std::atomic<int> g_failStartup{0};
std::atomic<int> g_cleanups{0};
std::atomic<int (*)(unsigned char*, int)> g_interfaceSource{nullptr};

SOCKET AsSocket(OsSocketHandle socket) { return static_cast<SOCKET>(socket); }

timeval ToTimeval(int32_t ms) {
    if (ms < 0) ms = 0;
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

// Sends and receives wait in the call itself, bounded by the socket's own
// time-out: a select before the call would let some stacks (Wine) report a
// reset as an orderly close.
bool SetWaitBound(SOCKET s, int option, int32_t timeoutMs, int& error) {
    if (timeoutMs <= 0) {  // 0 would mean no bound at all
        error = WSAETIMEDOUT;
        return false;
    }
    DWORD ms = static_cast<DWORD>(timeoutMs);
    if (::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) != 0) {
        error = WSAGetLastError();
        return false;
    }
    return true;
}
}  // namespace

int OsTimedOutError() { return WSAETIMEDOUT; }

OsNetErrorKind OsClassifyNetError(int error) {
    switch (error) {
    case WSAETIMEDOUT: return OsNetErrorKind::TimedOut;
    case WSAECONNREFUSED: return OsNetErrorKind::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return OsNetErrorKind::Unreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED: return OsNetErrorKind::Reset;
    default: return OsNetErrorKind::Other;
    }
}

bool OsNetStartup(uint16_t version, int& error) {
    int fail = g_failStartup.load();
    if (fail != 0) {
        error = fail;
        return false;
    }
    WSADATA data;
    int r = ::WSAStartup(version, &data);
    error = r;
    return r == 0;
}

void OsNetCleanup() {
    ++g_cleanups;
    ::WSACleanup();
}

OsSocketHandle OsSocketCreate(int& error) {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        error = WSAGetLastError();
        return OsInvalidSocket;
    }
    // The exchange is one process's business; child processes get nothing.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<OsSocketHandle>(s);
}

void OsSocketClose(OsSocketHandle socket) {
    if (socket != OsInvalidSocket) ::closesocket(AsSocket(socket));
}

bool OsParseDottedAddress(const char* text, uint32_t& address) {
    unsigned long a = ::inet_addr(text);
    if (a == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return false;
    address = static_cast<uint32_t>(a);
    return true;
}

namespace {
// On the lookup's own worker, with its own use of WinSock: the caller may
// have ended its use long before a hung lookup returns.
bool SystemLookup(const char* host, uint32_t& address, int& error) {
    WSADATA data;
    int r = ::WSAStartup(MAKEWORD(1, 1), &data);
    if (r != 0) {
        error = r;
        return false;
    }
    // gethostbyname keeps its answer per thread.
    hostent* h = ::gethostbyname(host);
    bool ok = h && h->h_addrtype == AF_INET && h->h_addr_list && h->h_addr_list[0];
    if (ok)
        std::memcpy(&address, h->h_addr_list[0], 4);
    else
        error = WSAGetLastError();
    ::WSACleanup();
    return ok;
}
}  // namespace

bool OsResolveHostName(const char* host, uint32_t& address, int32_t timeoutMs, int& error) {
    // gethostbyname has no time-out of its own.
    OsBlockingLookup lookup = OsHostLookupForTests();
    return OsBoundedLookup(lookup ? lookup : SystemLookup, host, timeoutMs, WSAETIMEDOUT, address, error);
}

void OsDottedAddress(uint32_t address, char (&text)[16]) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

bool OsSocketConnect(OsSocketHandle socket, uint32_t address, uint16_t port, int32_t timeoutMs, int& error) {
    if (socket == OsInvalidSocket) {
        error = WSAENOTSOCK;
        return false;
    }
    SOCKET s = AsSocket(socket);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
    bool ok = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        ok = true;
    } else {
        int e = WSAGetLastError();
        if (e == WSAEWOULDBLOCK) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval tv = ToTimeval(timeoutMs);
            int r = ::select(0, nullptr, &writable, &failed, &tv);
            if (r == 0) {
                error = WSAETIMEDOUT;
            } else if (r < 0) {
                error = WSAGetLastError();
            } else if (FD_ISSET(s, &failed)) {
                int soError = 0;
                int len = sizeof soError;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
                error = soError ? soError : WSAECONNREFUSED;
            } else {
                ok = true;
            }
        } else {
            error = e;
        }
    }
    u_long off = 0;
    ::ioctlsocket(s, FIONBIO, &off);
    return ok;
}

int OsSocketSend(OsSocketHandle socket, const char* data, int length, int32_t timeoutMs, int& error) {
    SOCKET s = AsSocket(socket);
    if (!SetWaitBound(s, SO_SNDTIMEO, timeoutMs, error)) return -1;
    int n = ::send(s, data, length, 0);
    if (n == SOCKET_ERROR) {
        error = WSAGetLastError();
        return -1;
    }
    return n;
}

int OsSocketReceive(OsSocketHandle socket, char* buffer, int length, int32_t timeoutMs, int& error) {
    SOCKET s = AsSocket(socket);
    if (length <= 0) return 0;
    if (!SetWaitBound(s, SO_RCVTIMEO, timeoutMs, error)) return -1;
    int n = ::recv(s, buffer, length, 0);
    if (n == SOCKET_ERROR) {
        error = WSAGetLastError();
        return -1;
    }
    return n;
}

int OsListInterfaceEntries(unsigned char* area, int size) {
    if (auto source = g_interfaceSource.load()) return source(area, size);
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    SOCKET s = ::WSASocketA(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
    if (s == INVALID_SOCKET) {
        ::WSACleanup();
        return 0;
    }
    // The query fails outright when the list does not fit, so ask with room
    // to spare and keep the entries that fit the caller's area.
    INTERFACE_INFO all[64];
    DWORD bytes = 0;
    int r = ::WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, all, sizeof all, &bytes, nullptr, nullptr);
    ::closesocket(s);
    ::WSACleanup();
    if (r != 0) return 0;
    int kept = static_cast<int>(bytes) / OsInterfaceEntrySize;
    if (kept > size / OsInterfaceEntrySize) kept = size / OsInterfaceEntrySize;
    std::memcpy(area, all, static_cast<size_t>(kept) * OsInterfaceEntrySize);
    return kept * OsInterfaceEntrySize;
}

void OsSetInterfaceSourceForTests(int (*source)(unsigned char*, int)) { g_interfaceSource = source; }
void OsFailNetStartupForTests(int error) { g_failStartup = error; }
int OsNetCleanupCountForTests() { return g_cleanups.load(); }
