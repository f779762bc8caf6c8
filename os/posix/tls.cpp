// TLS client sessions with mbedTLS over the program's own bounded socket
// calls. The server's chain is checked against the roots of the system's CA
// bundle (or SSL_CERT_FILE) that can have issued it, read from the file for
// each new server, so that the whole bundle is never held in memory.
#include "os/tls.h"

#include <mbedtls/asn1.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pem.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/clock.h"

namespace {
const char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";
// close_notify is one small record; a peer that does not take it costs no more.
constexpr int32_t CloseBudgetMs = 1000;
// A pass makes one exchange per account, each with its own connection: the
// first handshake's session serves the next ones to the same server, which
// then skip the key exchange and the chain (already checked for this name).
constexpr int64_t SessionLifetimeMs = 10 * 60 * 1000;
constexpr size_t MaxSessions = 8;

// Which file, and which version of it, the last exchange checked against.
struct BundleSource {
    std::string Path;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const BundleSource&) const = default;
};

void ForgetSessions();

// The roots chosen for the chains seen, by their issuers' names: the bundle
// is read once per server, not once per exchange. Forgotten with the
// sessions when the bundle changes.
struct ChosenRoots {
    std::string Issuers;
    mbedtls_x509_crt Roots;
    ChosenRoots() { mbedtls_x509_crt_init(&Roots); }
    ~ChosenRoots() { mbedtls_x509_crt_free(&Roots); }
    ChosenRoots(const ChosenRoots&) = delete;
    ChosenRoots& operator=(const ChosenRoots&) = delete;
};
constexpr size_t MaxChosenRoots = 8;
std::mutex g_chosenLock;
std::vector<std::shared_ptr<ChosenRoots>> g_chosen;  // under g_chosenLock, oldest first

std::mutex g_bundleLock;
BundleSource g_bundle;  // under g_bundleLock

// The bundle to check against (SSL_CERT_FILE, else the system's); empty when
// it cannot be read. Sessions checked against another version are forgotten.
std::string BundlePath() {
    const char* named = std::getenv("SSL_CERT_FILE");
    BundleSource source;
    source.Path = named && *named ? named : kSystemBundle;
    struct stat st {};
    if (::stat(source.Path.c_str(), &st) != 0 || ::access(source.Path.c_str(), R_OK) != 0) return std::string();
    source.Device = st.st_dev;
    source.Inode = st.st_ino;
    source.Size = st.st_size;
    source.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(g_bundleLock);
        changed = !(g_bundle == source);
        g_bundle = source;
    }
    if (changed) ForgetSessions();
    return source.Path;
}

// The subject name of a DER certificate, its tag and length included, as
// mbedTLS keeps subject_raw and issuer_raw.
bool DerSubject(const unsigned char* der, size_t length, const unsigned char*& subject, size_t& subjectLength) {
    unsigned char* p = const_cast<unsigned char*>(der);
    const unsigned char* end = der + length;
    const int sequence = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;
    size_t n = 0;
    if (mbedtls_asn1_get_tag(&p, end, &n, sequence) != 0) return false;  // Certificate
    end = p + n;
    if (mbedtls_asn1_get_tag(&p, end, &n, sequence) != 0) return false;  // TBSCertificate
    end = p + n;
    const int version = MBEDTLS_ASN1_CONTEXT_SPECIFIC | MBEDTLS_ASN1_CONSTRUCTED | 0;
    if (p < end && *p == version) {
        if (mbedtls_asn1_get_tag(&p, end, &n, version) != 0) return false;
        p += n;
    }
    if (mbedtls_asn1_get_tag(&p, end, &n, MBEDTLS_ASN1_INTEGER) != 0) return false;  // serial
    p += n;
    for (int skipped = 0; skipped < 3; ++skipped) {  // signature algorithm, issuer, validity
        if (mbedtls_asn1_get_tag(&p, end, &n, sequence) != 0) return false;
        p += n;
    }
    const unsigned char* at = p;
    if (mbedtls_asn1_get_tag(&p, end, &n, sequence) != 0) return false;
    subject = at;
    subjectLength = static_cast<size_t>(p + n - at);
    return true;
}

bool IssuerOfChain(const mbedtls_x509_crt* chain, const unsigned char* name, size_t length) {
    for (const mbedtls_x509_crt* c = chain; c && c->version != 0; c = c->next)
        if (c->issuer_raw.len == length && std::memcmp(c->issuer_raw.p, name, length) == 0) return true;
    return false;
}

// The roots for a chain: the bundle's certificates whose subject is the
// issuer of one of the chain's, read one at a time, so that the whole bundle
// is never in memory. False when the bundle cannot be read.
bool SelectRoots(const std::string& path, const mbedtls_x509_crt* chain, mbedtls_x509_crt& roots) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const char begin[] = "-----BEGIN CERTIFICATE-----", end[] = "-----END CERTIFICATE-----";
    std::string block, line;
    bool inside = false;
    char piece[256];
    while (std::fgets(piece, sizeof piece, file)) {
        line += piece;
        if (line.back() != '\n' && !std::feof(file)) continue;
        if (!inside && line.rfind(begin, 0) == 0) {
            inside = true;
            block.clear();
        }
        if (inside) block += line;
        if (inside && line.rfind(end, 0) == 0) {
            inside = false;
            mbedtls_pem_context pem;
            mbedtls_pem_init(&pem);
            size_t used = 0;
            const unsigned char* subject = nullptr;
            size_t subjectLength = 0;
            if (mbedtls_pem_read_buffer(&pem, begin, end, reinterpret_cast<const unsigned char*>(block.c_str()),
                                        nullptr, 0, &used) == 0 &&
                DerSubject(pem.buf, pem.buflen, subject, subjectLength) &&
                IssuerOfChain(chain, subject, subjectLength))
                mbedtls_x509_crt_parse_der(&roots, pem.buf, pem.buflen);
            mbedtls_pem_free(&pem);
        }
        line.clear();
    }
    std::fclose(file);
    return true;
}

// Sessions by the name checked and the peer's address: never offered to
// another name, whose certificate was never checked.
struct KeptSession {
    std::string Key;
    int64_t SavedMs = 0;
    mbedtls_ssl_session Session;
    KeptSession() { mbedtls_ssl_session_init(&Session); }
    ~KeptSession() { mbedtls_ssl_session_free(&Session); }
    KeptSession(const KeptSession&) = delete;
    KeptSession& operator=(const KeptSession&) = delete;
};

std::mutex g_sessionsLock;
std::vector<std::unique_ptr<KeptSession>> g_sessions;  // under g_sessionsLock, oldest first

void ForgetSessions() {
    {
        std::lock_guard<std::mutex> lock(g_sessionsLock);
        g_sessions.clear();
    }
    std::lock_guard<std::mutex> lock(g_chosenLock);
    g_chosen.clear();
}

std::string SessionKey(OsSocketHandle socket, const char* hostName) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::string();
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    return std::string(hostName) + "|" + address + ":" + std::to_string(ntohs(peer.sin_port));
}

// Offers the kept session for key, if a fresh one is there.
bool OfferSession(mbedtls_ssl_context& ssl, const std::string& key) {
    if (key.empty()) return false;
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    int64_t now = OsMonotonicMs();
    for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it) {
        if ((*it)->Key != key) continue;
        if (now - (*it)->SavedMs > SessionLifetimeMs) {
            g_sessions.erase(it);
            return false;
        }
        return mbedtls_ssl_set_session(&ssl, &(*it)->Session) == 0;
    }
    return false;
}

void KeepSession(mbedtls_ssl_context& ssl, const std::string& key) {
    if (key.empty()) return;
    auto kept = std::make_unique<KeptSession>();
    if (mbedtls_ssl_get_session(&ssl, &kept->Session) != 0) return;
    // Kept only after its chain passed: a handshake that takes it up again
    // reports this result, which one against no root never can.
    kept->Session.verify_result = 0;
    kept->Key = key;
    kept->SavedMs = OsMonotonicMs();
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it)
        if ((*it)->Key == key) {
            g_sessions.erase(it);
            break;
        }
    if (g_sessions.size() >= MaxSessions) g_sessions.erase(g_sessions.begin());
    g_sessions.push_back(std::move(kept));
}

void DropSession(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it)
        if ((*it)->Key == key) {
            g_sessions.erase(it);
            return;
        }
}

int32_t Left(int64_t deadline) {
    int64_t left = deadline - OsMonotonicMs();
    return left < 0 ? 0 : static_cast<int32_t>(left);
}
}  // namespace

struct OsTlsSession {
    mbedtls_ssl_context Ssl;
    mbedtls_ssl_config Config;
    mbedtls_ctr_drbg_context Random;
    mbedtls_entropy_context Entropy;
    mbedtls_x509_crt NoRoots;  // what the handshake itself trusts: nothing
    OsSocketHandle Socket = OsInvalidSocket;
    int64_t DeadlineMs = 0;  // of the call in progress
    int LastError = 0;       // of the last failed socket call
    bool TimedOut = false;

    OsTlsSession() {
        mbedtls_ssl_init(&Ssl);
        mbedtls_ssl_config_init(&Config);
        mbedtls_ctr_drbg_init(&Random);
        mbedtls_entropy_init(&Entropy);
        mbedtls_x509_crt_init(&NoRoots);
    }
    ~OsTlsSession() {
        mbedtls_x509_crt_free(&NoRoots);
        mbedtls_ssl_free(&Ssl);
        mbedtls_ssl_config_free(&Config);
        mbedtls_ctr_drbg_free(&Random);
        mbedtls_entropy_free(&Entropy);
    }
    OsTlsSession(const OsTlsSession&) = delete;
    OsTlsSession& operator=(const OsTlsSession&) = delete;

    void Begin(int32_t timeoutMs) {
        DeadlineMs = OsMonotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
        LastError = 0;
        TimedOut = false;
    }
    // A failed socket call as mbedTLS expects it, remembering why.
    int Failed(int error, int code) {
        LastError = error;
        if (error == OsTimedOutError()) {
            TimedOut = true;
            return MBEDTLS_ERR_SSL_TIMEOUT;
        }
        return code;
    }
    // The error number for the caller: the socket's, else mbedTLS's own code.
    int ErrorFor(int code) const { return LastError ? LastError : code; }
};

namespace {
int SendCallback(void* context, const unsigned char* data, size_t length) {
    auto* s = static_cast<OsTlsSession*>(context);
    int error = 0;
    int n = OsSocketSend(s->Socket, reinterpret_cast<const char*>(data), static_cast<int>(length),
                         Left(s->DeadlineMs), error);
    return n > 0 ? n : s->Failed(error, MBEDTLS_ERR_NET_SEND_FAILED);
}

int ReceiveCallback(void* context, unsigned char* buffer, size_t length) {
    auto* s = static_cast<OsTlsSession*>(context);
    int error = 0;
    int n = OsSocketReceive(s->Socket, reinterpret_cast<char*>(buffer), static_cast<int>(length),
                            Left(s->DeadlineMs), error);
    return n >= 0 ? n : s->Failed(error, MBEDTLS_ERR_NET_RECV_FAILED);
}

// Why the chain was refused; a chain that ends nowhere trusted says nothing
// about the rest.
OsTlsFailure VerifyFailure(uint32_t flags) {
    if (flags & MBEDTLS_X509_BADCERT_NOT_TRUSTED) return OsTlsFailure::UntrustedCertificate;
    if (flags & (MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE)) return OsTlsFailure::ExpiredCertificate;
    if (flags & MBEDTLS_X509_BADCERT_CN_MISMATCH) return OsTlsFailure::NameMismatch;
    return OsTlsFailure::UntrustedCertificate;
}

bool Retry(int r) { return r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE; }

std::shared_ptr<ChosenRoots> RootsFor(const std::string& bundle, const mbedtls_x509_crt* chain) {
    std::string issuers;
    for (const mbedtls_x509_crt* c = chain; c && c->version != 0; c = c->next)
        issuers.append(reinterpret_cast<const char*>(c->issuer_raw.p), c->issuer_raw.len).push_back('\0');
    {
        std::lock_guard<std::mutex> lock(g_chosenLock);
        for (const auto& chosen : g_chosen)
            if (chosen->Issuers == issuers) return chosen;
    }
    auto chosen = std::make_shared<ChosenRoots>();
    chosen->Issuers = issuers;
    if (!SelectRoots(bundle, chain, chosen->Roots)) return chosen;  // unread: not kept
    std::lock_guard<std::mutex> lock(g_chosenLock);
    if (g_chosen.size() >= MaxChosenRoots) g_chosen.erase(g_chosen.begin());
    g_chosen.push_back(chosen);
    return chosen;
}

// The chain, after a handshake that trusted no root: every other finding of
// the handshake (validity, name, key usage, algorithms) stands, and the
// trust comes from the bundle's roots for this chain. 0 when it passes.
uint32_t CheckChain(mbedtls_ssl_context& ssl, const std::string& bundle, const char* hostName) {
    uint32_t flags = mbedtls_ssl_get_verify_result(&ssl) & ~static_cast<uint32_t>(MBEDTLS_X509_BADCERT_NOT_TRUSTED);
    const mbedtls_x509_crt* chain = mbedtls_ssl_get_peer_cert(&ssl);
    if (!chain) return flags | MBEDTLS_X509_BADCERT_NOT_TRUSTED;
    std::shared_ptr<ChosenRoots> chosen = RootsFor(bundle, chain);
    uint32_t found = MBEDTLS_X509_BADCERT_NOT_TRUSTED;
    if (chosen->Roots.version != 0)
        mbedtls_x509_crt_verify(const_cast<mbedtls_x509_crt*>(chain), &chosen->Roots, nullptr, hostName, &found,
                                nullptr, nullptr);
    return flags | found;
}
}  // namespace

OsTlsSession* OsTlsConnect(OsSocketHandle socket, const char* hostName, int32_t timeoutMs, OsTlsFailure& failure,
                           int& error) {
    failure = OsTlsFailure::None;
    error = 0;
    // The roots are read only when the chain is there to be checked: a
    // program with TLS off never reads them, and one with TLS on never holds
    // the whole bundle, only the roots for the server at hand.
    std::string bundle = BundlePath();
    if (bundle.empty()) {
        failure = OsTlsFailure::Unavailable;
        return nullptr;
    }
    auto session = std::make_unique<OsTlsSession>();
    session->Socket = socket;
    // The handshake's messages are sent one by one; waiting to join them
    // with the next costs a delayed acknowledgement per flight.
    int on = 1;
    setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    static const char personal[] = "skyvane tls";
    OsTlsSession& s = *session;
    int r = mbedtls_ctr_drbg_seed(&s.Random, mbedtls_entropy_func, &s.Entropy,
                                  reinterpret_cast<const unsigned char*>(personal), sizeof personal - 1);
    if (r == 0)
        r = mbedtls_ssl_config_defaults(&s.Config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                        MBEDTLS_SSL_PRESET_DEFAULT);
    if (r != 0) {
        failure = OsTlsFailure::Unavailable;
        error = r;
        return nullptr;
    }
    // TLS 1.2 at least. The handshake checks the chain against no root and
    // goes on; CheckChain then decides before the session is handed out, so
    // no byte of the caller's goes to a server that is not trusted.
    mbedtls_ssl_conf_min_version(&s.Config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_authmode(&s.Config, MBEDTLS_SSL_VERIFY_OPTIONAL);
    mbedtls_ssl_conf_ca_chain(&s.Config, &s.NoRoots, nullptr);
    mbedtls_ssl_conf_rng(&s.Config, mbedtls_ctr_drbg_random, &s.Random);
    r = mbedtls_ssl_setup(&s.Ssl, &s.Config);
    if (r == 0) r = mbedtls_ssl_set_hostname(&s.Ssl, hostName ? hostName : "");
    if (r != 0) {
        failure = OsTlsFailure::Unavailable;
        error = r;
        return nullptr;
    }
    mbedtls_ssl_set_bio(&s.Ssl, &s, SendCallback, ReceiveCallback, nullptr);
    std::string key = SessionKey(socket, hostName ? hostName : "");
    bool offered = OfferSession(s.Ssl, key);

    s.Begin(timeoutMs);
    do {
        r = mbedtls_ssl_handshake(&s.Ssl);
    } while (Retry(r) && Left(s.DeadlineMs) > 0);
    if (r == 0) {
        // A session taken up again was checked when it began.
        bool resumed = offered && mbedtls_ssl_get_verify_result(&s.Ssl) == 0;
        if (uint32_t flags = resumed ? 0 : CheckChain(s.Ssl, bundle, hostName ? hostName : "")) {
            DropSession(key);
            failure = VerifyFailure(flags);
            error = MBEDTLS_ERR_X509_CERT_VERIFY_FAILED;
            // The server learns why; nothing else is said to it.
            mbedtls_ssl_send_alert_message(&s.Ssl, MBEDTLS_SSL_ALERT_LEVEL_FATAL,
                                           failure == OsTlsFailure::ExpiredCertificate ? MBEDTLS_SSL_ALERT_MSG_CERT_EXPIRED
                                           : failure == OsTlsFailure::UntrustedCertificate ? MBEDTLS_SSL_ALERT_MSG_UNKNOWN_CA
                                                                                           : MBEDTLS_SSL_ALERT_MSG_BAD_CERT);
            return nullptr;
        }
        KeepSession(s.Ssl, key);
        return session.release();
    }
    DropSession(key);
    error = s.ErrorFor(r);
    if (r == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        failure = VerifyFailure(mbedtls_ssl_get_verify_result(&s.Ssl));
    else if (s.TimedOut || Retry(r))
        failure = OsTlsFailure::TimedOut;
    else
        failure = OsTlsFailure::Handshake;
    return nullptr;
}

int OsTlsSend(OsTlsSession* session, const char* data, int length, int32_t timeoutMs, int& error) {
    error = 0;
    if (!session || length < 0) return -1;
    session->Begin(timeoutMs);
    int sent = 0;
    while (sent < length) {
        int r = mbedtls_ssl_write(&session->Ssl, reinterpret_cast<const unsigned char*>(data + sent),
                                  static_cast<size_t>(length - sent));
        if (r > 0) {
            sent += r;
        } else if (!(Retry(r) && Left(session->DeadlineMs) > 0)) {
            error = session->TimedOut || Retry(r) ? OsTimedOutError() : session->ErrorFor(r);
            return -1;
        }
    }
    return length;
}

int OsTlsReceive(OsTlsSession* session, char* buffer, int length, int32_t timeoutMs, int& error) {
    error = 0;
    if (!session || length <= 0) return -1;
    session->Begin(timeoutMs);
    for (;;) {
        int r = mbedtls_ssl_read(&session->Ssl, reinterpret_cast<unsigned char*>(buffer), static_cast<size_t>(length));
        if (r >= 0) return r;
        if (r == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || r == MBEDTLS_ERR_SSL_CONN_EOF) return 0;
        if (Retry(r) && Left(session->DeadlineMs) > 0) continue;
        error = session->TimedOut || Retry(r) ? OsTimedOutError() : session->ErrorFor(r);
        return -1;
    }
}

void OsTlsClose(OsTlsSession* session) {
    if (!session) return;
    session->Begin(CloseBudgetMs);
    mbedtls_ssl_close_notify(&session->Ssl);
    delete session;
}
