// The TLS layer of the Windows program driven from a test script under Wine.
//   tls_probe trust CERT.pem
//     adds the certificate to the machine's trusted roots, as an
//     administrator trusts a private CA;
//   tls_probe fetch HOST PORT TIMEOUT-MS REQUEST-FILE REPLY-FILE
//     connects to 127.0.0.1:PORT, does the handshake for HOST, sends the
//     request file and writes all that comes back until the peer ends it.
// Prints one line: "trusted", "refused <reason> <error>" or "ok <sent> <received>".
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

int Fetch(const char* host, int port, int timeoutMs, const char* requestPath, const char* replyPath) {
    std::string request;
    if (!ReadFile(requestPath, request)) return 2;
    int error = 0;
    if (!OsNetStartup(0x0202, error)) return 2;
    OsSocketHandle socket = OsSocketCreate(error);
    uint32_t loopback = 0;
    OsParseDottedAddress("127.0.0.1", loopback);
    if (!OsSocketConnect(socket, loopback, static_cast<uint16_t>(port), 5000, error)) {
        std::printf("no connection %d\n", error);
        return 1;
    }
    OsTlsFailure failure;
    OsTlsSession* session = OsTlsConnect(socket, host, timeoutMs, failure, error);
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
    if (argc == 7 && std::strcmp(argv[1], "fetch") == 0)
        return Fetch(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6]);
    std::fprintf(stderr, "usage: tls_probe trust CERT.pem | fetch HOST PORT TIMEOUT-MS REQUEST REPLY\n");
    return 2;
}
