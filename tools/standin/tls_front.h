// A TLS server on 127.0.0.1 in front of a plain stand-in: each connection's
// handshake with the given certificate, then its plain bytes relayed both
// ways to the stand-in, which is connected only when a request begins.
// Linux only (mbedTLS).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

class TlsFront {
public:
    TlsFront() = default;
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // Listens on 127.0.0.1 (port 0: a free port); certFile holds the
    // server's certificate (and its chain), keyFile its private key, both PEM.
    bool Start(uint16_t backendPort, const std::string& certFile, const std::string& keyFile, uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }

    // Connections accepted; those that ended before a byte of a request (a
    // failed handshake, or a client that refused the chain after it); and
    // handshakes that took up an earlier one's session (the front keeps a
    // session cache).
    size_t Connections() const { return connections_; }
    size_t Refused() const { return refused_; }
    size_t ResumedHandshakes() const { return resumed_; }
    bool WaitForConnections(size_t count, int timeoutMs) const;

    struct Credentials;

private:
    void AcceptLoop();
    void Serve(int client);

    Credentials* credentials_ = nullptr;
    uint16_t backend_ = 0;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;  // client sockets being served, shut down by Stop
    std::atomic<size_t> connections_{0}, refused_{0}, resumed_{0};
    std::atomic<bool> stop_{false};
};

}  // namespace standin
