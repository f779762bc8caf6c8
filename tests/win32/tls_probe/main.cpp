// The TLS layer of the Windows program driven from a test script under Wine.
//   tls_probe trust CERT.pem
//     adds the certificate to the machine's trusted roots, as an
//     administrator trusts a private CA;
//   tls_probe fetch HOST PORT TIMEOUT-MS REQUEST-FILE REPLY-FILE [dribble]
//     connects to 127.0.0.1:PORT, does the handshake for HOST, sends the
//     request file and writes all that comes back until the peer ends it;
//     with dribble through a relay of its own that hands the server's bytes
//     on in small pieces, so that records arrive split as on a real network.
// Prints one line: "trusted", "refused <reason> <error>" or "ok <sent> <received>".
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "os/clock.h"
#include "os/net.h"
#include "os/tls.h"

namespace {
const char* ReasonName(OsTlsFailure f) {
    switch (f) {
    case OsTlsFailure::None: return "none";
    case OsTlsFailure::Handshake: return "handshake";
    case OsTlsFailure::UntrustedCertificate: return "untrusted";
    case OsTlsFailure::ExpiredCertificate: return "expired";
    case OsTlsFailure::NameMismatch: return "name";
    case OsTlsFailure::TimedOut: return "timeout";
    case OsTlsFailure::Unavailable: return "unavailable";
    }
    return "?";
}

bool ReadFile(const char* path, std::string& text) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return true;
}

int Trust(const char* path) {
    std::string pem;
    if (!ReadFile(path, pem)) return 2;
    BYTE der[8192];
    DWORD size = sizeof der;
    if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der, &size, nullptr, nullptr)) {
        std::printf("bad certificate file %lu\n", ::GetLastError());
        return 1;
    }
    HCERTSTORE root = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "ROOT");
    if (!root || !::CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING,
                                                    nullptr)) {
        std::printf("not trusted %lu\n", ::GetLastError());
        return 1;
    }
    ::CertCloseStore(root, 0);
    std::printf("trusted\n");
    return 0;
}

// The relay of one connection: the client's bytes go on whole, the
// server's in pieces of 61 bytes a millisecond apart.
void Relay(SOCKET listener, int serverPort) {
    SOCKET client = ::accept(listener, nullptr, nullptr);
    SOCKET server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(serverPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client == INVALID_SOCKET || ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
    BOOL on = TRUE;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    char buffer[4096];
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        FD_SET(server, &readable);
        if (::select(0, &readable, nullptr, nullptr, nullptr) <= 0) break;
        if (FD_ISSET(client, &readable)) {
            int n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || ::send(server, buffer, n, 0) != n) break;
        }
        if (FD_ISSET(server, &readable)) {
            int n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            for (int at = 0; at < n; at += 61) {
                int part = n - at < 61 ? n - at : 61;
                if (::send(client, buffer + at, part, 0) != part) return;
                ::Sleep(1);
            }
        }
    }
    ::closesocket(server);
    ::shutdown(client, SD_SEND);
    ::Sleep(200);
    ::closesocket(client);
}

int Fetch(const char* host, int port, int timeoutMs, const char* requestPath, const char* replyPath, bool dribble) {
    std::string request;
    if (!ReadFile(requestPath, request)) return 2;
    int error = 0;
    if (!OsNetStartup(0x0202, error)) return 2;
    if (dribble) {
        SOCKET listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return 2;
        std::thread(Relay, listener, port).detach();
        port = ntohs(at.sin_port);
    }
    OsSocketHandle socket = OsSocketCreate(error);
    uint32_t loopback = 0;
    OsParseDottedAddress("127.0.0.1", loopback);
    if (!OsSocketConnect(socket, loopback, static_cast<uint16_t>(port), 5000, error)) {
        std::printf("no connection %d\n", error);
        return 1;
    }
    OsTlsFailure failure;
    int64_t began = OsMonotonicMs();
    OsTlsSession* session = OsTlsConnect(socket, host, timeoutMs, failure, error);
    // For the reader of the test's files: what a handshake costs here.
    std::fprintf(stderr, "handshake %d ms\n", static_cast<int>(OsMonotonicMs() - began));
    if (!session) {
        std::printf("refused %s %08x\n", ReasonName(failure), static_cast<unsigned>(error));
        OsSocketClose(socket);
        return 0;
    }
    int sent = OsTlsSend(session, request.data(), static_cast<int>(request.size()), 20000, error);
    if (sent != static_cast<int>(request.size())) {
        std::printf("send failed %08x\n", static_cast<unsigned>(error));
        return 1;
    }
    FILE* reply = std::fopen(replyPath, "wb");
    if (!reply) return 2;
    long received = 0;
    // Small reads: records must be handed out in pieces.
    char buffer[1000];
    int n;
    while ((n = OsTlsReceive(session, buffer, sizeof buffer, 20000, error)) > 0) {
        std::fwrite(buffer, 1, static_cast<size_t>(n), reply);
        received += n;
    }
    std::fclose(reply);
    OsTlsClose(session);
    OsSocketClose(socket);
    if (n < 0) {
        std::printf("receive failed %08x after %ld\n", static_cast<unsigned>(error), received);
        return 1;
    }
    std::printf("ok %d %ld\n", sent, received);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "trust") == 0) return Trust(argv[2]);
    if ((argc == 7 || (argc == 8 && std::strcmp(argv[7], "dribble") == 0)) && std::strcmp(argv[1], "fetch") == 0)
        return Fetch(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6], argc == 8);
    std::fprintf(stderr, "usage: tls_probe trust CERT.pem | fetch HOST PORT TIMEOUT-MS REQUEST REPLY [dribble]\n");
    return 2;
}
