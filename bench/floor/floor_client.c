/* The least a dynamic-DNS client can do per account, for the peer kit's
 * whole-process figures: for each of N accounts one address check and one
 * update request, each on its own HTTP/1.1 connection to 127.0.0.1:PORT,
 * nothing parsed, nothing stored. Built static, so it pays no loader.
 *   floor_client PORT N                                                     */
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int exchange(int port, const char* request) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || connect(s, (struct sockaddr*)&a, sizeof a) != 0) return -1;
    size_t n = strlen(request);
    if (send(s, request, n, 0) != (ssize_t)n) return -1;
    char buf[2048];
    while (recv(s, buf, sizeof buf, 0) > 0) {
    }
    close(s);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_client PORT N\n");
        return 2;
    }
    int port = atoi(argv[1]), n = atoi(argv[2]);
    char request[512];
    for (int i = 1; i <= n; ++i) {
        if (exchange(port, "GET /ip.net HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n") != 0) return 1;
        snprintf(request, sizeof request,
                 "GET /nic/update?hostname=h%03d.bench.example&myip=203.0.113.7 HTTP/1.1\r\n"
                 "Host: 127.0.0.1\r\nAuthorization: Basic dTAwMTpwdzAwMQ==\r\nConnection: close\r\n\r\n", i);
        if (exchange(port, request) != 0) return 1;
    }
    return 0;
}
