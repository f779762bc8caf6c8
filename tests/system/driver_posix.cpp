// skyvane-driver for the Linux program: reaches a running instance over its
// socket in the machine root, as the Windows driver reaches the window; or
// stands in for a running instance.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "os/paths.h"

namespace {
// Talks to a running instance over a Unix stream socket, or plays one, and reports by exit code: 0
// for success, 1 for failure, 2 for wrong usage. The waiting verbs try to connect again and again,
// while command, tray and status send one line on a connection of their own. FakeInstance is the
// opposite end: it binds the same path, says when it is ready and prints what its single client
// sends.
std::string SocketPath() { return OsMachineRoot() + "/AmbrelApp-Ambrel.sock"; }

int Usage() {
    std::fprintf(stderr,
                 "usage: skyvane-driver wait-window S | wait-gone S | command ID | tray MOUSE | status\n"
                 "                      | fake-instance S\n");
    return 2;
}

bool Address(sockaddr_un& address) {
    std::string path = SocketPath();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Room must stay for the closing zero, which the memset above has put there: in a field of 108
    // bytes a path of 107 fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

int Connect() {
    sockaddr_un address;
    if (!Address(address)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // A socket file left behind without a listener refuses the connection, so the file alone does
    // not count as a running instance.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

bool Running() {
    int fd = Connect();
    if (fd < 0) return false;
    close(fd);
    return true;
}

template <typename F>
bool WaitFor(double seconds, F done) {
    // A time of 2 gives 21 tries with a pause after each failed one, about 2.1 seconds in all; 0
    // still tries once.
    for (int i = 0; i <= static_cast<int>(seconds * 10); ++i) {
        if (done()) return true;
        timespec pause{0, 100000000L};
        nanosleep(&pause, nullptr);
    }
    return false;
}

bool Send(const std::string& line, bool printReply) {
    int fd = Connect();
    if (fd < 0) return false;
    std::string text = line + "\n";
    // Without MSG_NOSIGNAL a peer that has already closed would end the driver by SIGPIPE.
    bool ok = send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    if (ok && printReply) {
        // Closing just the sending side tells the peer that the request is complete, while its
        // reply can still be read until it closes.
        shutdown(fd, SHUT_WR);
        char buffer[1024];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) fwrite(buffer, 1, static_cast<size_t>(n), stdout);
    }
    close(fd);
    return ok;
}

int FakeInstance(double seconds) {
    sockaddr_un address;
    if (!Address(address)) return 1;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // A socket file from an earlier run would make bind fail.
    unlink(address.sun_path);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
        return 1;
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a waiting script would not see "ready" in
    // time.
    std::fflush(stdout);
    pollfd p{fd, POLLIN, 0};
    int result = 1;
    if (poll(&p, 1, static_cast<int>(seconds * 1000)) == 1) {
        // One client is served. A mere connection test, as wait-window makes, would use it up and
        // leave the result at 1.
        int peer = accept(fd, nullptr, nullptr);
        char buffer[256] = {};
        ssize_t n = peer >= 0 ? recv(peer, buffer, sizeof buffer - 1, 0) : -1;
        if (n > 0) {
            std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
            result = 0;
        }
        if (peer >= 0) close(peer);
    } else {
        std::printf("timeout\n");
    }
    close(fd);
    unlink(address.sun_path);
    return result;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string verb = argv[1];
    // The last argument is the time, 10 seconds when there is none. Text that is no number counts
    // as 0.
    double seconds = argc > 2 ? std::atof(argv[argc - 1]) : 10;
    if (verb == "wait-window") return WaitFor(seconds, Running) ? 0 : 1;
    if (verb == "wait-gone") return WaitFor(seconds, [] { return !Running(); }) ? 0 : 1;
    if ((verb == "command" || verb == "tray") && argc > 2) return Send(verb + " " + argv[2], false) ? 0 : 1;
    if (verb == "status") return Send("status", true) ? 0 : 1;
    if (verb == "fake-instance") return FakeInstance(seconds);
    return Usage();
}
