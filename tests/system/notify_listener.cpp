// Plays the service manager's side of the notify protocol: binds a datagram
// socket at the given path and prints every assignment it receives, one per
// line, until it is ended. With --deaf it fills its own queue and never
// reads: a manager that does not keep up.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool deaf = argc == 3 && std::strcmp(argv[2], "--deaf") == 0;
    if (argc != 2 && !deaf) {
        std::fprintf(stderr, "usage: notify_listener SOCKET-PATH [--deaf]\n");
        return 2;
    }
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) return 1;
    std::strcpy(address.sun_path, argv[1]);
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    unlink(argv[1]);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("bind");
        return 1;
    }
    if (deaf) {
        while (sendto(fd, "x", 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof address) == 1) {
        }
        std::printf("listening\n");
        std::fflush(stdout);
        for (;;) pause();
    }
    std::printf("listening\n");
    std::fflush(stdout);
    char buffer[4096];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
        if (n < 0) continue;
        buffer[n] = '\0';
        std::printf("%s\n", buffer);
        std::fflush(stdout);
    }
}
