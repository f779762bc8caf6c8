// Sockets, name resolution and the interface list on POSIX: non-blocking BSD
// sockets with poll-bounded waits (a send waits only when it would block),
// getaddrinfo on a worker with a bounded wait, and getifaddrs.
#include "os/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "os/host_lookup.h"
#include "os/posix/name_lookup.h"

namespace {
// Gives the program IPv4 stream sockets whose calls report failure through an error number.
// Sockets are created non-blocking; connect, send and receive wait in WaitFor, where an elapsed
// time becomes ETIMEDOUT, which OsClassifyNetError sorts with the other codes. Addresses travel as
// 32-bit values in network byte order, from the parser or the resolver to connect. The atomics
// here let tests fail the start-up, count clean-ups and replace the interface list.
std::atomic<int> g_failStartup{0};
std::atomic<int> g_cleanups{0};
std::atomic<int (*)(unsigned char*, int)> g_interfaceSource{nullptr};

int AsFd(OsSocketHandle socket) { return static_cast<int>(socket); }

// Waits for the events within timeoutMs; 1 ready, 0 ran out, -1 error.
int WaitFor(int fd, short events, int32_t timeoutMs, int& error) {
    pollfd p{fd, events, 0};
    for (;;) {
        // poll takes a negative time-out as a wait without end, so it is raised to 0, a single
        // check.
        int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        // POLLERR and POLLHUP count as ready too; the caller's next call on the socket then brings
        // out the actual error.
        if (r > 0) return 1;
        if (r == 0) {
            error = ETIMEDOUT;
            return 0;
        }
        if (errno == EINTR) continue;
        error = errno;
        return -1;
    }
}
}  // namespace

int OsTimedOutError() { return ETIMEDOUT; }

OsNetErrorKind OsClassifyNetError(int error) {
    switch (error) {
    case ETIMEDOUT: return OsNetErrorKind::TimedOut;
    case ECONNREFUSED: return OsNetErrorKind::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH: return OsNetErrorKind::Unreachable;
    case ECONNRESET:
    case EPIPE: return OsNetErrorKind::Reset;
    default: return OsNetErrorKind::Other;
    }
}

// The first argument is ignored and the call succeeds unless a test has stored an error, which is
// then handed back.
bool OsNetStartup(uint16_t, int& error) {
    int fail = g_failStartup.load();
    if (fail != 0) {
        error = fail;
        return false;
    }
    error = 0;
    return true;
}

void OsNetCleanup() { ++g_cleanups; }

OsSocketHandle OsSocketCreate(int& error) {
    // Close-on-exec is set in the same call, so a process started meanwhile by another thread
    // cannot inherit the socket.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return OsInvalidSocket;
    }
#ifdef SO_NOSIGPIPE
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    return fd;
}

void OsSocketClose(OsSocketHandle socket) {
    if (socket != OsInvalidSocket) ::close(AsFd(socket));
}

// inet_addr also takes forms with fewer parts: "127.1" gives 127.0.0.1. The address is left
// untouched on failure.
bool OsParseDottedAddress(const char* text, uint32_t& address) {
    in_addr_t a = ::inet_addr(text);
    // The failure value has all bits set, just like the broadcast address, so the text has to tell
    // the two apart.
    if (a == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) return false;
    address = a;
    return true;
}

namespace {
bool SystemLookup(const char* host, uint32_t& address, int& error) {
    addrinfo hints{};
    // Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int r = ::getaddrinfo(host, nullptr, &hints, &result);
    if (r != 0 || !result) {
        // Only EAI_SYSTEM leaves its cause in errno; other getaddrinfo codes are passed on as they
        // are, so error can hold either kind. It is read before freeaddrinfo could change errno.
        error = r == EAI_SYSTEM ? errno : r;
        if (result) ::freeaddrinfo(result);
        return false;
    }
    address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return true;
}
}  // namespace

namespace {
// Must be set before the first system lookup: that lookup uses up g_prepared even when nothing is
// stored here, and a later function would not run.
std::atomic<void (*)()> g_beforeFirstLookup{nullptr};
std::once_flag g_prepared;
}  // namespace

void SetBeforeFirstNameLookup(void (*prepare)()) { g_beforeFirstLookup = prepare; }

bool OsResolveHostName(const char* host, uint32_t& address, int32_t timeoutMs, int& error) {
    // getaddrinfo has no time-out of its own.
    OsBlockingLookup lookup = OsHostLookupForTests();
    // A lookup supplied by a test does not use up the one-time preparation.
    if (!lookup) {
        std::call_once(g_prepared, [] {
            if (auto prepare = g_beforeFirstLookup.load()) prepare();
        });
    }
    return OsBoundedLookup(lookup ? lookup : SystemLookup, host, timeoutMs, ETIMEDOUT, address, error);
}

void OsDottedAddress(uint32_t address, char (&text)[16]) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

bool OsSocketConnect(OsSocketHandle socket, uint32_t address, uint16_t port, int32_t timeoutMs, int& error) {
    int fd = AsFd(socket);
    if (socket == OsInvalidSocket) {
        error = EBADF;
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) return true;
    // An interrupted connect goes on in the background just like one in progress, so both are
    // waited for instead of being started again.
    if (errno != EINPROGRESS && errno != EINTR) {
        error = errno;
        return false;
    }
    if (WaitFor(fd, POLLOUT, timeoutMs, error) != 1) return false;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    int soError = 0;
    socklen_t len = sizeof soError;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (soError != 0) error = soError;
    return soError == 0;
}

// May return less than length when the socket buffer takes only a part, so the caller must be
// ready to send the rest.
int OsSocketSend(OsSocketHandle socket, const char* data, int length, int32_t timeoutMs, int& error) {
    int fd = AsFd(socket);
    for (bool waited = false;;) {
        ssize_t n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        // If the socket would still block after a wait that reported room, the call ends as a
        // time-out instead of waiting a second time.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || waited) {
            error = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
            return -1;
        }
        if (WaitFor(fd, POLLOUT, timeoutMs, error) != 1) return -1;
        waited = true;
    }
}

int OsSocketReceive(OsSocketHandle socket, char* buffer, int length, int32_t timeoutMs, int& error) {
    int fd = AsFd(socket);
    // This 0 looks like the 0 that recv gives when the peer has closed, so a caller must not ask
    // for zero bytes and take the answer as a close.
    if (length <= 0) return 0;
    // A reply is rarely there the moment its request has gone: wait first.
    if (WaitFor(fd, POLLIN, timeoutMs, error) != 1) return -1;
    for (;;) {
        ssize_t n = ::recv(fd, buffer, static_cast<size_t>(length), 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        // poll can report data that recv then does not find; that counts as a time-out.
        error = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        return -1;
    }
}

// Packs fixed-size entries one after another and returns the bytes used. Interfaces that no longer
// fit are dropped, and 0 stands both for a failed query and for no IPv4 interface.
int OsListInterfaceEntries(unsigned char* area, int size) {
    if (auto source = g_interfaceSource.load()) return source(area, size);
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    int used = 0;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (used + OsInterfaceEntrySize > size) break;
        unsigned char* e = area + used;
        // Fields that put skips, such as a missing broadcast address, thus read as zero.
        std::memset(e, 0, OsInterfaceEntrySize);
        // The entry has its own bit numbers, which differ from Linux's IFF_ values: a loopback
        // interface that is up gets 1 + 4 = 5.
        uint32_t flags = 0;
        if (i->ifa_flags & IFF_UP) flags |= 1;
        if (i->ifa_flags & IFF_BROADCAST) flags |= 2;
        if (i->ifa_flags & IFF_LOOPBACK) flags |= 4;
        if (i->ifa_flags & IFF_POINTOPOINT) flags |= 8;
        if (i->ifa_flags & IFF_MULTICAST) flags |= 16;
        std::memcpy(e, &flags, 4);
        // Each address block holds the family, the port and the address at +0, +2 and +4; for
        // offset 28 the address lands in bytes 32 to 35.
        auto put = [&](int offset, const sockaddr* a) {
            if (!a || a->sa_family != AF_INET) return;
            const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(a);
            uint16_t family = AF_INET;
            std::memcpy(e + offset, &family, 2);
            std::memcpy(e + offset + 2, &in->sin_port, 2);
            std::memcpy(e + offset + 4, &in->sin_addr.s_addr, 4);
        };
        put(4, i->ifa_addr);
        // On Linux this field shares its storage with the peer address of a point-to-point link,
        // so it is read only under the broadcast flag.
        put(28, (i->ifa_flags & IFF_BROADCAST) ? i->ifa_broadaddr : nullptr);
        put(52, i->ifa_netmask);
        used += OsInterfaceEntrySize;
    }
    ::freeifaddrs(list);
    return used;
}

// Passing null brings back the system's own list.
void OsSetInterfaceSourceForTests(int (*source)(unsigned char*, int)) { g_interfaceSource = source; }
void OsFailNetStartupForTests(int error) { g_failStartup = error; }
int OsNetCleanupCountForTests() { return g_cleanups.load(); }
