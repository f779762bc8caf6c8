// The TLS front: an accept loop, one thread per connection for its handshake
// and its relay to the stand-in.
#include "tools/standin/tls_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_cache.h>
#include <mbedtls/x509_crt.h>

#include <chrono>

namespace standin {

// Accepts TLS connections on the loopback address and relays their plain bytes to a backend port.
// Start fills one Credentials, whose Config points at the other members and is shared by the
// connections, then runs AcceptLoop on its own thread; that gives each client a thread in Serve.
// Stop ends them in the reverse order and frees the credentials last. The lock guards the list of
// client sockets and the worker threads, while the counters and the stop flag are atomic.
struct TlsFront::Credentials {
    mbedtls_x509_crt Certificate;
    mbedtls_pk_context Key;
    mbedtls_entropy_context Entropy;
    mbedtls_ctr_drbg_context Random;
    mbedtls_ssl_config Config;
    mbedtls_ssl_cache_context Sessions;
    // The cache callbacks get a single pointer, so the front's counter is reached through this
    // one. Start sets it before any handshake can run.
    std::atomic<size_t>* Resumed = nullptr;
    // Every context is initialised here, so the destructor can free them all even when Start gives
    // up at its first step.
    Credentials() {
        mbedtls_ssl_cache_init(&Sessions);
        mbedtls_x509_crt_init(&Certificate);
        mbedtls_pk_init(&Key);
        mbedtls_entropy_init(&Entropy);
        mbedtls_ctr_drbg_init(&Random);
        mbedtls_ssl_config_init(&Config);
    }
    // The configuration goes first because it refers to the certificate, the key, the generator
    // and the cache.
    ~Credentials() {
        mbedtls_ssl_config_free(&Config);
        mbedtls_ssl_cache_free(&Sessions);
        mbedtls_ctr_drbg_free(&Random);
        mbedtls_entropy_free(&Entropy);
        mbedtls_pk_free(&Key);
        mbedtls_x509_crt_free(&Certificate);
    }
};

namespace {
// One send may take only part of the data, so it repeats from where the last one stopped.
// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end the
// process.
bool SendAllPlain(int fd, const unsigned char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}
// The server's session cache, counting the sessions taken up again.
int GetSession(void* data, mbedtls_ssl_session* session) {
    auto* c = static_cast<TlsFront::Credentials*>(data);
    int r = mbedtls_ssl_cache_get(&c->Sessions, session);
    // Zero means the cache held the session; anything else leads to a full handshake and is not
    // counted.
    if (r == 0) ++*c->Resumed;
    return r;
}

int SetSession(void* data, const mbedtls_ssl_session* session) {
    return mbedtls_ssl_cache_set(&static_cast<TlsFront::Credentials*>(data)->Sessions, session);
}

// mbedTLS's own send would raise SIGPIPE on a client that has gone.
int SendRecord(void* context, const unsigned char* data, size_t length) {
    ssize_t n = ::send(static_cast<mbedtls_net_context*>(context)->fd, data, length, MSG_NOSIGNAL);
    return n >= 0 ? static_cast<int>(n) : MBEDTLS_ERR_NET_SEND_FAILED;
}
}  // namespace

// A std::thread destroyed while still joinable ends the program, so the threads are joined first.
TlsFront::~TlsFront() { Stop(); }

// May be called again on a running front, which is stopped first. On failure no socket or
// credentials are left behind.
bool TlsFront::Start(uint16_t backendPort, const std::string& certFile, const std::string& keyFile, uint16_t port) {
    Stop();
    auto* c = new Credentials;
    static const char personal[] = "standin tls front";
    bool ok = mbedtls_x509_crt_parse_file(&c->Certificate, certFile.c_str()) == 0 &&
              mbedtls_pk_parse_keyfile(&c->Key, keyFile.c_str(), nullptr) == 0 &&
              mbedtls_ctr_drbg_seed(&c->Random, mbedtls_entropy_func, &c->Entropy,
                                    reinterpret_cast<const unsigned char*>(personal), sizeof personal - 1) == 0 &&
              mbedtls_ssl_config_defaults(&c->Config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                          MBEDTLS_SSL_PRESET_DEFAULT) == 0;
    if (ok) {
        mbedtls_ssl_conf_rng(&c->Config, mbedtls_ctr_drbg_random, &c->Random);
        // A silent client fails the handshake after 10 seconds; without this its thread would wait
        // for as long as the connection stays open.
        mbedtls_ssl_conf_read_timeout(&c->Config, 10000);
        c->Resumed = &resumed_;
        mbedtls_ssl_conf_session_cache(&c->Config, c, GetSession, SetSession);
        ok = mbedtls_ssl_conf_own_cert(&c->Config, &c->Certificate, &c->Key) == 0;
    }
    if (!ok) {
        // Stop cannot free these yet, as the member is set only below.
        delete c;
        return false;
    }
    credentials_ = c;
    backend_ = backendPort;

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    // getsockname writes the bound address back into a, so with port 0 the port read below is the
    // one the system chose.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        Stop();
        return false;
    }
    port_ = ntohs(a.sin_port);
    connections_ = 0;
    refused_ = 0;
    resumed_ = 0;
    // The Stop at the top left this true, and the accept loop would end at once if it were not
    // cleared before the thread starts.
    stop_ = false;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void TlsFront::Stop() {
    stop_ = true;
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    // Joined before the listener is closed, so the loop never polls a descriptor that is gone, and
    // before the workers are taken, so none can be added afterwards.
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Shutting down wakes workers blocked on their client. Serve removes and closes its socket
        // under the same lock, so no number here can already belong to another file.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Joined without the lock: each worker takes it at the end of Serve, and holding it here would
    // deadlock.
    for (std::thread& t : workers) t.join();
    delete credentials_;
    credentials_ = nullptr;
}

bool TlsFront::WaitForConnections(size_t count, int timeoutMs) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The count is tested before the time, so a number already reached gives true even with a
    // timeout of 0. It runs from the last Start.
    while (connections_ < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void TlsFront::AcceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 100 ms limit lets the loop notice the stop flag when nobody connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        ++connections_;
        std::lock_guard<std::mutex> hold(lock_);
        open_.push_back(client);
        workers_.emplace_back([this, client] { Serve(client); });
    }
}

void TlsFront::Serve(int client) {
    mbedtls_ssl_context ssl;
    mbedtls_ssl_init(&ssl);
    mbedtls_net_context net;
    net.fd = client;
    // Each handshake message goes out at once, as a real server's flight does.
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int backend = -1;
    int r = mbedtls_ssl_setup(&ssl, &credentials_->Config);
    if (r == 0) {
        // The plain receive callback is null because only the one with a timeout honours the limit
        // set in Start.
        mbedtls_ssl_set_bio(&ssl, &net, SendRecord, nullptr, mbedtls_net_recv_timeout);
        do {
            r = mbedtls_ssl_handshake(&ssl);
        } while (r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE);
    }
    unsigned char buffer[4096];
    // The stand-in is reached only with the first bytes of a request: a
    // client that ends the connection after the handshake (its check of the
    // chain failed) never reaches it, as one whose handshake failed.
    int first = r == 0 ? MBEDTLS_ERR_SSL_WANT_READ : r;
    while (first == MBEDTLS_ERR_SSL_WANT_READ && !stop_) {
        pollfd p{client, POLLIN, 0};
        // Bytes already decrypted inside mbedTLS do not show on the socket, so they are asked for
        // before polling.
        if (mbedtls_ssl_get_bytes_avail(&ssl) == 0 && ::poll(&p, 1, 100) <= 0) continue;
        first = mbedtls_ssl_read(&ssl, buffer, sizeof buffer);
        if (first == MBEDTLS_ERR_SSL_TIMEOUT) first = MBEDTLS_ERR_SSL_WANT_READ;
    }
    // Zero is a closed connection and a negative value an error. A client still silent when Stop
    // comes is counted here too.
    if (first <= 0) {
        ++refused_;
    } else {
        backend = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(backend_);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The bytes already read from the client must go out first, or the backend would miss the
        // start of the request.
        if (::connect(backend, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            !SendAllPlain(backend, buffer, static_cast<size_t>(first))) {
            ::close(backend);
            backend = -1;
        }
    }
    while (backend >= 0 && !stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
        bool pending = mbedtls_ssl_get_bytes_avail(&ssl) > 0;
        // With bytes pending the poll is skipped and both revents stay 0, so this round serves
        // only the client's side.
        if (!pending && ::poll(p, 2, 100) <= 0) continue;
        if (pending || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            int n = mbedtls_ssl_read(&ssl, buffer, sizeof buffer);
            if (n == MBEDTLS_ERR_SSL_WANT_READ || n == MBEDTLS_ERR_SSL_TIMEOUT) continue;
            if (n <= 0 || !SendAllPlain(backend, buffer, static_cast<size_t>(n))) break;
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(backend, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            size_t sent = 0;
            while (sent < static_cast<size_t>(n)) {
                // A write may take less than asked, for example when the data exceeds one record,
                // so the rest is offered again.
                int w = mbedtls_ssl_write(&ssl, buffer + sent, static_cast<size_t>(n) - sent);
                if (w <= 0) break;
                sent += static_cast<size_t>(w);
            }
            // The break above leaves only the inner loop; this test ends the relay.
            if (sent < static_cast<size_t>(n)) break;
        }
    }
    if (r == 0) mbedtls_ssl_close_notify(&ssl);
    if (backend >= 0) ::close(backend);
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = 0; i < open_.size(); ++i)
            if (open_[i] == client) {
                open_.erase(open_.begin() + static_cast<long>(i));
                break;
            }
        ::close(client);
    }
    mbedtls_ssl_free(&ssl);
}

}  // namespace standin
