// A TCP server on 127.0.0.1 that answers each connection with a scripted
// reply and keeps the exact bytes of every request it received.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

// What to do after the reply's pieces were sent.
enum class Ending {
    Close,     // close the connection
    KeepOpen,  // keep it open until the client closes it (keep-alive)
    Reset,     // abort it, so that the client sees a reset
    Hang,      // neither answer more nor close, until the server stops
};

struct Reply {
    std::vector<std::string> Pieces;  // sent in order
    int PauseMs = 0;                  // before each piece
    Ending End = Ending::Close;
    bool WaitForRequest = true;       // read the request's header end first
};

// A complete reply with a Content-Length header.
Reply HttpReply(int status, const std::string& reason, const std::string& body,
                const std::string& extraHeaders = std::string());
// A reply with "Transfer-Encoding: chunked" and one chunk per element.
Reply ChunkedReply(int status, const std::vector<std::string>& chunks);
// A reply that is cut into pieces of at most pieceSize bytes.
Reply SplitReply(const std::string& whole, size_t pieceSize, int pauseMs);

class ScriptedServer {
public:
    using Responder = std::function<Reply(const std::string& request)>;

    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port).
    bool Start(uint16_t port = 0);
    void Stop();
    uint16_t Port() const { return port_; }

    // Queued replies answer the next connections in order; after them the
    // responder answers (none: the connection closes without an answer).
    void Queue(const Reply& reply);
    void SetResponder(Responder responder);

    // Exact bytes of each request, in the order of arrival.
    std::vector<std::string> Requests() const;
    size_t ConnectionCount() const;
    bool WaitForConnections(size_t count, int timeoutMs) const;
    void ClearRequests();

private:
    void AcceptLoop();
    void Serve(intptr_t socket);

    intptr_t listener_ = -1;
    uint16_t port_ = 0;
    bool running_ = false;
    std::thread acceptor_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<Reply> queue_;
    Responder responder_;
    std::vector<std::string> requests_;
    size_t connections_ = 0;
    size_t active_ = 0;  // connection threads still running
    std::atomic<bool> stop_{false};
};

}  // namespace standin
