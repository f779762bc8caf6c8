// A TLS server on 127.0.0.1 in front of a plain stand-in: each connection's
// handshake with the given certificate, then its plain bytes relayed both
// ways to the stand-in. A refused handshake never reaches the stand-in.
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

    // Handshakes begun, those that ended refused or broken, and those that
    // took up a session of an earlier one (the front keeps a session cache).
    size_t Connections() const { return connections_; }
    size_t FailedHandshakes() const { return failed_; }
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
    std::atomic<size_t> connections_{0}, failed_{0}, resumed_{0};
    std::atomic<bool> stop_{false};
};

}  // namespace standin
