// TLS client sessions with mbedTLS over the program's own bounded socket
// calls; the roots come from the system's CA bundle (or SSL_CERT_FILE), read
// the first time a session needs them.
#include "os/tls.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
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

struct Roots {
    mbedtls_x509_crt Chain;
    Roots() { mbedtls_x509_crt_init(&Chain); }
    ~Roots() { mbedtls_x509_crt_free(&Chain); }
    Roots(const Roots&) = delete;
    Roots& operator=(const Roots&) = delete;
};

// Which file, and which version of it, the kept roots came from.
struct RootsSource {
    std::string Path;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const RootsSource&) const = default;
};

void ForgetSessions();

std::mutex g_rootsLock;
std::shared_ptr<Roots> g_roots;  // under g_rootsLock
RootsSource g_rootsSource;

// The parsed bundle, kept for the next sessions while the file stays as it
// was (an updated bundle is read again): a program with TLS off never reads
// it. A session holds its own reference, so that a newer file never frees
// the roots under a running handshake.
std::shared_ptr<Roots> LoadRoots() {
    const char* named = std::getenv("SSL_CERT_FILE");
    RootsSource source;
    source.Path = named && *named ? named : kSystemBundle;
    struct stat st {};
    if (::stat(source.Path.c_str(), &st) != 0) return nullptr;
    source.Device = st.st_dev;
    source.Inode = st.st_ino;
    source.Size = st.st_size;
    source.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const std::string& path = source.Path;
    std::unique_lock<std::mutex> lock(g_rootsLock);
    if (g_roots && g_rootsSource == source) return g_roots;
    auto roots = std::make_shared<Roots>();
    // A positive result counts certificates that did not parse; the others serve.
    int r = mbedtls_x509_crt_parse_file(&roots->Chain, path.c_str());
    if (r < 0 || roots->Chain.version == 0) return nullptr;
    g_roots = roots;
    g_rootsSource = source;
    lock.unlock();
    // Sessions were checked against the roots before.
    ForgetSessions();
    return roots;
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
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    g_sessions.clear();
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
void OfferSession(mbedtls_ssl_context& ssl, const std::string& key) {
    if (key.empty()) return;
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    int64_t now = OsMonotonicMs();
    for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it) {
        if ((*it)->Key != key) continue;
        if (now - (*it)->SavedMs > SessionLifetimeMs) {
            g_sessions.erase(it);
            return;
        }
        mbedtls_ssl_set_session(&ssl, &(*it)->Session);
        return;
    }
}

void KeepSession(mbedtls_ssl_context& ssl, const std::string& key) {
    if (key.empty()) return;
    auto kept = std::make_unique<KeptSession>();
    if (mbedtls_ssl_get_session(&ssl, &kept->Session) != 0) return;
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
    std::shared_ptr<Roots> Trusted;
    OsSocketHandle Socket = OsInvalidSocket;
    int64_t DeadlineMs = 0;  // of the call in progress
    int LastError = 0;       // of the last failed socket call
    bool TimedOut = false;

    OsTlsSession() {
        mbedtls_ssl_init(&Ssl);
        mbedtls_ssl_config_init(&Config);
        mbedtls_ctr_drbg_init(&Random);
        mbedtls_entropy_init(&Entropy);
    }
    ~OsTlsSession() {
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
}  // namespace

OsTlsSession* OsTlsConnect(OsSocketHandle socket, const char* hostName, int32_t timeoutMs, OsTlsFailure& failure,
                           int& error) {
    failure = OsTlsFailure::None;
    error = 0;
    auto session = std::make_unique<OsTlsSession>();
    session->Trusted = LoadRoots();
    if (!session->Trusted) {
        failure = OsTlsFailure::Unavailable;
        return nullptr;
    }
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
    // TLS 1.2 at least, the chain and the name both required.
    mbedtls_ssl_conf_min_version(&s.Config, MBEDTLS_SSL_MAJOR_VERSION_3, MBEDTLS_SSL_MINOR_VERSION_3);
    mbedtls_ssl_conf_authmode(&s.Config, MBEDTLS_SSL_VERIFY_REQUIRED);
    mbedtls_ssl_conf_ca_chain(&s.Config, &s.Trusted->Chain, nullptr);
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
    OfferSession(s.Ssl, key);

    s.Begin(timeoutMs);
    do {
        r = mbedtls_ssl_handshake(&s.Ssl);
    } while (Retry(r) && Left(s.DeadlineMs) > 0);
    if (r == 0) {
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
