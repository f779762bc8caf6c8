// One short TCP exchange per conversation: start, resolve, connect and send,
// receive into a fixed buffer, end. Every step has a bounded wait.
#pragma once
#include <cstdint>
#include <string>

#include "os/net.h"

constexpr int ReplyBufferSize = 1024;
constexpr uint16_t ExchangeWinSockVersion = 0x0101;

// Bounds of one exchange.
constexpr int32_t ConnectTimeoutMs = 10000;
constexpr int32_t TransferTimeoutMs = 20000;  // each send and each receive
constexpr int32_t ExchangeTimeoutMs = 30000;  // the whole exchange

// A socket together with what its exchange began: the socket layer (an
// invalid socket can come with the layer begun, when only the creation
// failed) and the deadline of the whole exchange.
// The step of an exchange that failed, for the line that names it.
enum class ExchangeStep : int32_t { None, Resolve, Connect, Send, Receive };

struct ExchangeSocket {
    OsSocketHandle Handle = OsInvalidSocket;
    bool WinSockBegun = false;
    int64_t DeadlineMs = 0;
    // The peer as ConnectAndSend dialled it ("host:port" as configured, or
    // the proxy's), and the step that failed with its error number.
    std::string Peer;
    ExchangeStep FailedStep = ExchangeStep::None;
    int FailedError = 0;
    bool IsValid() const { return Handle != OsInvalidSocket; }
};

ExchangeSocket StartSocket();
// 0 for an empty or unresolvable host; a dotted address is not resolved. A
// lookup is awaited at most timeoutMs (by default the budget of a whole
// exchange); one that runs out counts as unresolvable.
uint32_t ResolveHost(const char* host);
uint32_t ResolveHost(const char* host, int32_t timeoutMs);
// 1 when the request was handed to the network. Goes to the proxy when
// UseProxy is set.
int ConnectAndSend(ExchangeSocket& socket, const char* host, int32_t port, const char* request);
// Reads the reply into buffer as NUL-terminated text of at most size - 1
// bytes and returns its length, or -1 when receiving failed (a socket error,
// or a time-out before any data arrived). The reply ends when it is complete
// (ReplyCompleteLength), the peer closes, the buffer is full, or a time-out
// strikes after data arrived; so a server that keeps the connection open
// costs no wait, and a reply that arrived is never lost to a time-out.
int ReceiveAll(ExchangeSocket& socket, char* buffer, int size);
void EndSocket(ExchangeSocket& socket);

// Error number of this thread's last failed exchange step.
int LastSocketError();

// What failed, naming the peer: "无法连接服务器 host:81 (连接被拒绝)"; empty
// when no step failed.
std::string ExchangeFailureText(const ExchangeSocket& socket);
// A server's failure once at the normal level, drawn red; while the same
// failure of that peer repeats it goes to the verbose log only, so that an
// outage leaves one line, not one per pass. EndOutage when the peer answers.
void LogPeerFailure(const std::string& peer, const std::string& line);
void EndOutage(const std::string& peer);
void ResetOutagesForTests();

// The request as it may be logged: asterisks in place of the Basic credentials.
std::string MaskCredentials(const char* request);

// Offset of the byte after the end of a complete reply among the first length
// bytes of data, or -1 while more may follow: the header end plus
// Content-Length bytes, or the last chunk of a chunked body, or the header end
// alone for a reply that carries no body.
int ReplyCompleteLength(const char* data, int length);

// Tests only: shorter bounds so that a hung peer costs little time.
struct ExchangeTimeouts {
    int32_t Connect;
    int32_t Transfer;
    int32_t Exchange;
};
void SetExchangeTimeoutsForTests(const ExchangeTimeouts& timeouts);
void ResetExchangeTimeouts();
