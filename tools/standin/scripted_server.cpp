// The scripted server: an accept loop and one thread per connection, each
// polling a stop flag so that Stop never waits on a client.
#include "tools/standin/scripted_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SockLen = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using SockLen = socklen_t;
#endif

namespace standin {
namespace {

#ifdef _WIN32
using Sock = SOCKET;
// Sockets are passed around as intptr_t, so that the header needs no platform socket type; this is
// the invalid handle in that form.
const intptr_t kNone = static_cast<intptr_t>(INVALID_SOCKET);
void CloseSock(intptr_t s) { closesocket(static_cast<Sock>(s)); }
#else
using Sock = int;
const intptr_t kNone = -1;
void CloseSock(intptr_t s) { close(static_cast<Sock>(s)); }
#endif

// 1 readable, 0 not yet, -1 error.
int Readable(intptr_t s, int ms) {
#ifdef _WIN32
    fd_set set;
    FD_ZERO(&set);
    FD_SET(static_cast<Sock>(s), &set);
    // Splits milliseconds into seconds and microseconds: 20 ms becomes 0 and 20000.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    int r = select(0, &set, nullptr, nullptr, &tv);
#else
    pollfd p{static_cast<Sock>(s), POLLIN, 0};
    int r = poll(&p, 1, ms);
#endif
    // A closed or failed connection can also count as readable; the Recv that follows then returns
    // 0 or less, which callers treat as the end.
    return r > 0 ? 1 : r == 0 ? 0 : -1;
}

int Recv(intptr_t s, char* buf, int n) { return static_cast<int>(recv(static_cast<Sock>(s), buf, n, 0)); }

bool SendAll(intptr_t s, const std::string& data) {
    size_t sent = 0;
    // send may take only part of the data, so each round goes on from what was already accepted.
    while (sent < data.size()) {
#ifdef _WIN32
        int n = send(static_cast<Sock>(s), data.data() + sent, static_cast<int>(data.size() - sent), 0);
#else
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the process.
        int n = static_cast<int>(send(static_cast<Sock>(s), data.data() + sent, data.size() - sent, MSG_NOSIGNAL));
#endif
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void Abort(intptr_t s) {
    linger l{};
    // Lingering with a zero timeout makes the close drop unsent data and send a reset instead of
    // an orderly end.
    l.l_onoff = 1;
    l.l_linger = 0;
    setsockopt(static_cast<Sock>(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    CloseSock(s);
}

void ShutdownSend(intptr_t s) {
#ifdef _WIN32
    shutdown(static_cast<Sock>(s), SD_SEND);
#else
    shutdown(static_cast<Sock>(s), SHUT_WR);
#endif
}
}  // namespace

Reply HttpReply(int status, const std::string& reason, const std::string& body, const std::string& extraHeaders) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    // The search is case-sensitive. Each line in extraHeaders must bring its own "\r\n", because
    // Content-Length is appended directly after it.
    if (extraHeaders.find("Content-Type:") == std::string::npos) text += "Content-Type: text/plain\r\n";
    text += extraHeaders;
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    text += body;
    Reply r;
    r.Pieces.push_back(text);
    return r;
}

Reply ChunkedReply(int status, const std::vector<std::string>& chunks) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "HTTP/1.1 " + std::to_string(status) + " OK\r\nContent-Type: text/plain\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n";
    for (const std::string& c : chunks) {
        std::string size;
        // Builds the hex size from the lowest digit, putting each new one in front: 26 gives "a",
        // then "1a". Zero leaves the string empty.
        for (size_t n = c.size(); n; n /= 16) size.insert(size.begin(), kHex[n % 16]);
        // A chunk of size zero would end the body early, so empty elements are skipped.
        if (size.empty()) continue;
        text += size + "\r\n" + c + "\r\n";
    }
    text += "0\r\n\r\n";
    Reply r;
    r.Pieces.push_back(text);
    return r;
}

Reply SplitReply(const std::string& whole, size_t pieceSize, int pauseMs) {
    Reply r;
    // pieceSize must be above zero or the loop would not advance. Ten bytes with size 4 give
    // pieces of 4, 4 and 2; an empty text gives none.
    for (size_t at = 0; at < whole.size(); at += pieceSize) r.Pieces.push_back(whole.substr(at, pieceSize));
    r.PauseMs = pauseMs;
    return r;
}

ScriptedServer::ScriptedServer() = default;

ScriptedServer::~ScriptedServer() { Stop(); }

bool ScriptedServer::Start(uint16_t port) {
    // A second Start keeps the current listener and ignores the port passed in.
    if (running_) return true;
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
#endif
    Sock s = socket(AF_INET, SOCK_STREAM, 0);
    if (static_cast<intptr_t>(s) == kNone) return false;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SockLen len = sizeof a;
    // getsockname writes the bound address back into a, which is how the port chosen for 0 becomes
    // known.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        CloseSock(static_cast<intptr_t>(s));
#ifdef _WIN32
        WSACleanup();
#endif
        return false;
    }
    listener_ = static_cast<intptr_t>(s);
    port_ = ntohs(a.sin_port);
    // Cleared before the thread starts, since AcceptLoop returns at once while it is set. This
    // also lets a stopped server start again.
    stop_ = false;
    running_ = true;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void ScriptedServer::Stop() {
    if (!running_) return;
    stop_ = true;
    // Joining the acceptor first means that active_ can only fall from here on. The listener is
    // closed later because the acceptor polls it.
    acceptor_.join();
    {
        std::unique_lock<std::mutex> l(lock_);
        // Connection threads are detached and use this object, so Stop waits for their count to
        // reach zero instead of joining them.
        changed_.wait(l, [this] { return active_ == 0; });
    }
    CloseSock(listener_);
    listener_ = kNone;
    running_ = false;
#ifdef _WIN32
    WSACleanup();
#endif
}

void ScriptedServer::Queue(const Reply& reply) {
    std::lock_guard<std::mutex> l(lock_);
    queue_.push_back(reply);
}

void ScriptedServer::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> l(lock_);
    responder_ = std::move(responder);
}

std::vector<std::string> ScriptedServer::Requests() const {
    std::lock_guard<std::mutex> l(lock_);
    return requests_;
}

size_t ScriptedServer::ConnectionCount() const {
    std::lock_guard<std::mutex> l(lock_);
    return connections_;
}

bool ScriptedServer::WaitForConnections(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> l(lock_);
    // Returns at once if the count is already reached, and false on timeout. The count is a
    // running total that ClearRequests and Stop leave alone.
    return changed_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return connections_ >= count; });
}

void ScriptedServer::ClearRequests() {
    std::lock_guard<std::mutex> l(lock_);
    requests_.clear();
}

void ScriptedServer::AcceptLoop() {
    while (!stop_) {
        // The short timeout bounds how long a set stop_ can go unnoticed.
        if (Readable(listener_, 20) != 1) continue;
        Sock c = accept(static_cast<Sock>(listener_), nullptr, nullptr);
        if (static_cast<intptr_t>(c) == kNone) continue;
        std::lock_guard<std::mutex> l(lock_);
        ++connections_;
        changed_.notify_all();
        // Counted here and not in the new thread, so that Stop cannot see zero while a thread is
        // still starting.
        ++active_;
        std::thread([this, c] {
            Serve(static_cast<intptr_t>(c));
            std::lock_guard<std::mutex> done(lock_);
            --active_;
            // Notified under the lock, so a waiting Stop cannot continue before this call has
            // returned.
            changed_.notify_all();
        }).detach();
    }
}

void ScriptedServer::Serve(intptr_t s) {
    // Sleeps in steps of at most 10 ms, so a long PauseMs does not hold up Stop.
    auto sleepMs = [this](int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
    };
    Reply reply;
    bool scripted = false;
    {
        // Finding and removing the reply under one lock keeps two connections from taking the same
        // one.
        std::lock_guard<std::mutex> l(lock_);
        if (!queue_.empty()) {
            reply = queue_.front();
            queue_.pop_front();
            scripted = true;
        }
    }
    std::string request;
    bool peerClosed = false;
    // A queued reply with WaitForRequest off is sent without reading, and an empty string is
    // recorded as its request.
    if (!scripted || reply.WaitForRequest) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buf[4096];
        // Reading ends with the headers; body bytes are kept only if they arrived in the same
        // reads. After ten seconds it goes on with whatever has come in.
        while (!stop_ && request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            int r = Readable(s, 20);
            if (r == 0) continue;
            int n = r < 0 ? -1 : Recv(s, buf, sizeof buf);
            if (n <= 0) {
                peerClosed = true;
                break;
            }
            request.append(buf, static_cast<size_t>(n));
        }
    }
    Responder responder;
    {
        std::lock_guard<std::mutex> l(lock_);
        // Recorded before the answer is sent, so a client that has its reply can rely on the
        // request being listed.
        requests_.push_back(request);
        // Copied so that it runs outside the lock. A responder that calls Queue or Requests would
        // otherwise deadlock, and a slow one would block other connections.
        responder = responder_;
        changed_.notify_all();
    }
    if (!scripted) {
        if (responder && !peerClosed)
            reply = responder(request);
        else
            reply = Reply{};
    }
    bool ok = true;
    for (const std::string& piece : reply.Pieces) {
        if (reply.PauseMs) sleepMs(reply.PauseMs);
        // Leaves only the loop: the ending below still runs after a failed send or a stop, and
        // closes the socket.
        if (stop_ || !(ok = SendAll(s, piece))) break;
    }
    switch (reply.End) {
    case Ending::Close:
        ShutdownSend(s);
        // Let the client read everything before the socket goes away.
        for (int i = 0; i < 50 && !stop_; ++i) {
            char buf[512];
            int r = Readable(s, 20);
            if (r < 0 || (r == 1 && Recv(s, buf, sizeof buf) <= 0)) break;
        }
        CloseSock(s);
        break;
    case Ending::Reset:
        Abort(s);
        break;
    case Ending::KeepOpen:
    case Ending::Hang:
        // Both endings read and discard until the client closes or the server stops, so further
        // requests on this connection are neither answered nor recorded.
        while (!stop_) {
            char buf[512];
            int r = Readable(s, 20);
            if (r < 0 || (r == 1 && Recv(s, buf, sizeof buf) <= 0)) break;
        }
        CloseSock(s);
        break;
    }
    (void)ok;
}

}  // namespace standin
