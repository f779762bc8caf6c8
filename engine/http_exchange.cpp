// The five steps of one exchange, their log lines and their time-outs.
#include "engine/http_exchange.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "core/text_format.h"
#include "os/clock.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"

namespace {
// The three bounds are read afresh at each use, so a change from the test hook reaches steps not
// yet begun. The deadline of an exchange already started keeps its old value.
std::atomic<int32_t> g_connectMs{ConnectTimeoutMs};
std::atomic<int32_t> g_transferMs{TransferTimeoutMs};
std::atomic<int32_t> g_exchangeMs{ExchangeTimeoutMs};

// Kept per thread, so passes on different threads do not overwrite each other's number. It also
// carries the lookup's error from ResolveHost, which returns just an address, to ConnectAndSend.
thread_local int t_lastError = 0;

std::mutex g_outageLock;
std::map<std::string, std::string> g_outages;  // peer -> the failure reported

// Notes the failure for ExchangeFailureText to word later. An error of 0 means that the step
// failed without a system error number, and gets its own wording for Resolve and Receive.
void Fail(ExchangeSocket& socket, ExchangeStep step, int error) {
    socket.FailedStep = step;
    socket.FailedError = error;
}


const char kBasic[] = "Authorization: Basic ";

void LogText(int32_t flags, int id) { LogEvent(flags, LoadText(id).c_str()); }

void LogText(int32_t flags, int id, const char* first, const char* second = nullptr) {
    LogEvent(flags, FormatTextId(id, first, second).c_str());
}

// The smaller of one step's bound and what is left of the whole exchange.
int32_t StepBudget(const ExchangeSocket& socket, int32_t step) {
    // With 20000 ms for a step and 5000 ms left of the exchange, the step gets 5000. Once the
    // deadline has passed it gets 0, not a negative wait.
    int64_t left = socket.DeadlineMs - OsMonotonicMs();
    if (left < 0) left = 0;
    return static_cast<int32_t>(std::min<int64_t>(step, left));
}

// Searches a byte range that need not end in NUL, and turns the "not found" result of std::search,
// which is end, into nullptr.
const char* Find(const char* begin, const char* end, const char* needle) {
    size_t n = std::strlen(needle);
    if (static_cast<size_t>(end - begin) < n) return nullptr;
    const char* r = std::search(begin, end, needle, needle + n);
    return r == end ? nullptr : r;
}

// Text that runs out before the prefix does is no match. The casts to unsigned char are needed
// because tolower is undefined for negative values.
bool StartsWithNoCase(const char* text, const char* end, const char* prefix) {
    for (; *prefix; ++prefix, ++text) {
        if (text >= end) return false;
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

bool ContainsNoCase(const char* begin, const char* end, const char* needle) {
    for (const char* p = begin; p < end; ++p)
        if (StartsWithNoCase(p, end, needle)) return true;
    return false;
}

// Offset after the terminating chunk (and its empty trailer line), or -1.
int ChunkedEnd(const char* data, int length, int bodyStart) {
    // Walks from size line to size line. For a body of "5\r\nhello\r\n0\r\n\r\n" the first size
    // line is at offset 0 and the data at 3, the next size line is at 3 + 5 + 2 = 10, and the
    // result is bodyStart + 15.
    const char* end = data + length;
    const char* p = data + bodyStart;
    for (;;) {
        const char* lineEnd = Find(p, end, "\r\n");
        if (!lineEnd) return -1;
        const char* q = p;
        while (q < lineEnd && (*q == ' ' || *q == '\t')) ++q;
        int64_t size = 0;
        int digits = 0;
        while (q < lineEnd && std::isxdigit(static_cast<unsigned char>(*q))) {
            int v = std::isdigit(static_cast<unsigned char>(*q)) ? *q - '0'
                                                                 : std::tolower(static_cast<unsigned char>(*q)) - 'a' + 10;
            // "1a" gives 1 * 16 + 10 = 26. The check against length below runs after each digit,
            // so size stays small enough that this multiplication cannot overflow.
            size = size * 16 + v;
            ++digits;
            if (size > length) return -1;  // cannot end inside what arrived
            ++q;
        }
        if (digits == 0) return -1;  // not a chunk: leave it to the peer's close
        // Data begins after the line end, wherever the digits stopped, so an extension after the
        // size is skipped.
        const char* data0 = lineEnd + 2;
        if (size == 0) {
            // Without trailer lines the empty line follows the zero chunk at once. Otherwise the
            // trailer lines run up to the next blank line, which may not have arrived yet.
            if (end - data0 >= 2 && data0[0] == '\r' && data0[1] == '\n') return static_cast<int>(data0 + 2 - data);
            const char* trailerEnd = Find(data0, end, "\r\n\r\n");
            return trailerEnd ? static_cast<int>(trailerEnd + 4 - data) : -1;
        }
        // The 2 is the line end that follows each chunk's data; the chunk counts as arrived once
        // those bytes are there too.
        if (end - data0 < size + 2) return -1;
        p = data0 + size + 2;
    }
}
}  // namespace

// Keeps no state between calls: ReceiveAll calls it after each piece with everything received so
// far, and it parses from the first byte again.
int ReplyCompleteLength(const char* data, int length) {
    const char* end = data + length;
    const char* headerEnd = Find(data, end, "\r\n\r\n");
    if (!headerEnd) return -1;
    int bodyStart = static_cast<int>(headerEnd + 4 - data);

    int status = 0;
    if (StartsWithNoCase(data, end, "HTTP/")) {
        // The search stops at the header end, so a blank in the body is not taken for the one
        // before the status code.
        const char* sp = static_cast<const char*>(std::memchr(data, ' ', static_cast<size_t>(headerEnd - data)));
        // Digits read with a bound: atoi's overflow could make a huge code
        // read as 204 and end the reply at its header.
        const char* d = sp ? sp + 1 : headerEnd;
        while (d < headerEnd && (*d == ' ' || *d == '\t')) ++d;
        // All digits are consumed, but status stops growing once it has six of them, so it cannot
        // overflow.
        for (; d < headerEnd && std::isdigit(static_cast<unsigned char>(*d)); ++d)
            if (status < 100000) status = status * 10 + (*d - '0');
    }
    // These two statuses have no body by the HTTP standard, so length headers are not consulted
    // for them.
    if (status == 204 || status == 304) return bodyStart;

    bool chunked = false;
    long long contentLength = -1;
    // The range takes in the first two bytes of the blank-line mark, because they are the line end
    // of the last header line. The first match ends the status line, which the loop thus skips.
    const char* line = Find(data, headerEnd + 2, "\r\n");
    while (line && line < headerEnd) {
        line += 2;
        const char* lineEnd = Find(line, headerEnd + 2, "\r\n");
        if (!lineEnd) break;
        if (StartsWithNoCase(line, lineEnd, "transfer-encoding:")) {
            if (ContainsNoCase(line, lineEnd, "chunked")) chunked = true;
        } else if (StartsWithNoCase(line, lineEnd, "content-length:")) {
            const char* v = line + std::strlen("content-length:");
            while (v < lineEnd && (*v == ' ' || *v == '\t')) ++v;
            // A value that does not start with a digit leaves contentLength as it was; if that is
            // -1, the reply is read until the peer closes.
            if (v < lineEnd && std::isdigit(static_cast<unsigned char>(*v))) {
                contentLength = 0;
                // The loop stops at 100000000 or more, so the value stays below 1000000000 and
                // adding bodyStart cannot overflow. Such a length exceeds any fixed reply buffer
                // of ordinary size anyway.
                while (v < lineEnd && std::isdigit(static_cast<unsigned char>(*v)) && contentLength < 100000000)
                    contentLength = contentLength * 10 + (*v++ - '0');
            }
        }
        line = lineEnd;
    }
    // Chunked coding takes precedence over Content-Length when a reply has both.
    if (chunked) return ChunkedEnd(data, length, bodyStart);
    // With bodyStart 100 and a length of 50, 149 bytes give -1 and 150 bytes give 150. Bytes
    // beyond the body are not counted.
    if (contentLength >= 0) return bodyStart + contentLength <= length ? static_cast<int>(bodyStart + contentLength) : -1;
    return -1;  // the body ends with the connection
}

ExchangeSocket StartSocket() {
    ExchangeSocket socket;
    // Set before anything can fail: ConnectAndSend still resolves its host
    // within the budget when the socket layer did not start.
    socket.DeadlineMs = OsMonotonicMs() + g_exchangeMs.load();
    int error = 0;
    if (!OsNetStartup(ExchangeWinSockVersion, error)) {
        t_lastError = error;
        LogText(LogVerbose, IDS_WINSOCK_FAILED, DecimalText(error).c_str());
        return socket;
    }
    // Set before the socket is created, so that EndSocket balances the startup even when creation
    // fails. Callers therefore need EndSocket for an invalid socket too.
    socket.WinSockBegun = true;
    LogText(LogVerbose, IDS_WINSOCK_STARTED);
    socket.Handle = OsSocketCreate(error);
    if (!socket.IsValid()) {
        t_lastError = error;
        LogText(LogVerbose, IDS_SOCKET_FAILED, DecimalText(error).c_str());
        return socket;
    }
    LogText(LogVerbose, IDS_SOCKET_CREATED);
    return socket;
}

uint32_t ResolveHost(const char* host) { return ResolveHost(host, g_exchangeMs.load()); }

uint32_t ResolveHost(const char* host, int32_t timeoutMs) {
    if (!host) host = "";
    LogText(LogVerbose, IDS_RESOLVING, host);
    // Leaves t_lastError untouched. ConnectAndSend clears it beforehand, so an empty host is
    // reported as a bad address and not as a failed lookup.
    if (!*host) return 0;
    uint32_t address = 0;
    // OsParseDottedAddress also takes "255.255.255.255", as all bits set.
    if (OsParseDottedAddress(host, address)) {
        LogText(LogVerbose, IDS_ALREADY_ADDRESS, host);
        return address;
    }
    int error = 0;
    if (OsResolveHostName(host, address, timeoutMs, error)) {
        LogText(LogVerbose, IDS_RESOLVED, host);
        return address;
    }
    t_lastError = error;
    LogText(LogVerbose, IDS_RESOLVE_FAILED, host, DecimalText(error).c_str());
    return 0;
}

std::string MaskCredentials(const char* request) {
    std::string text = request ? request : "";
    size_t from = 0;
    for (;;) {
        size_t at = text.find(kBasic, from);
        if (at == std::string::npos) break;
        // sizeof counts the terminating NUL, hence the - 1: start is the first byte after the
        // blank.
        size_t start = at + sizeof kBasic - 1;
        size_t stop = text.find_first_of("\r\n", start);
        // Credentials on a last line without a line end are masked up to the end of the text.
        if (stop == std::string::npos) stop = text.size();
        // A fixed count, so that not even the length of the credentials shows.
        text.replace(start, stop - start, "********");
        // 8 is the number of asterisks just written; change both together. Searching on from there
        // finds further headers and guarantees that the loop ends.
        from = start + 8;
    }
    return text;
}

int ConnectAndSend(ExchangeSocket& socket, const char* host, int32_t port, const char* request) {
    LogText(LogVerbose, IDS_CONNECTING);
    std::string peerHost = host ? host : "";
    uint16_t peerPort = static_cast<uint16_t>(port & 0xFFFF);
    {
        // The proxy settings are copied out under the lock, which is released before the lookup
        // and the connection, so other threads do not wait for the records while the network is
        // slow.
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        if (Prefs.UseProxy) {
            // strnlen keeps the copy inside the field even when the text fills it without a NUL.
            peerHost.assign(Prefs.ProxyServer, strnlen(Prefs.ProxyServer, sizeof Prefs.ProxyServer));
            peerPort = static_cast<uint16_t>(Prefs.ProxyPort & 0xFFFF);
        }
    }
    socket.Peer = peerHost + ":" + std::to_string(peerPort);
    // The proxy wording is used when the dialled host or port differs from the requested one, not
    // merely because UseProxy is set.
    if (peerHost != (host ? host : "") || peerPort != static_cast<uint16_t>(port & 0xFFFF))
        socket.Peer = FormatTextId(IDS_PEER_PROXY, socket.Peer.c_str());
    socket.FailedStep = ExchangeStep::None;
    // The lookup counts against the exchange's budget like every later step.
    t_lastError = 0;
    uint32_t address = ResolveHost(peerHost.c_str(), StepBudget(socket, g_exchangeMs.load()));
    // All bits set is the broadcast address, which a dotted host can yield. It is refused like 0,
    // but with error 0, since no lookup failed.
    if (address == 0 || address == 0xFFFFFFFFu) {
        Fail(socket, ExchangeStep::Resolve, address == 0 ? t_lastError : 0);
        LogText(LogVerbose | LogAlert, IDS_BAD_SERVER_ADDRESS);
        return 0;
    }
    LogText(LogVerbose, IDS_ADDRESS_OK_CONNECTING);
    int error = 0;
    if (!OsSocketConnect(socket.Handle, address, peerPort, StepBudget(socket, g_connectMs.load()), error)) {
        t_lastError = error;
        Fail(socket, ExchangeStep::Connect, error);
        LogText(LogVerbose | LogAlert, IDS_CONNECT_FAILED, DecimalText(error).c_str());
        return 0;
    }
    LogText(LogVerbose | LogDetail, IDS_CONNECTED_SENDING);
    LogText(LogVerbose, IDS_REQUEST_SENT_TEXT, MaskCredentials(request).c_str());

    const char* data = request ? request : "";
    int length = static_cast<int>(std::strlen(data));
    int sent = 0;
    // A short send hands over the rest too: half a request is no request.
    while (sent < length) {
        // Each send gets a new transfer bound, but the deadline still limits them together.
        int n = OsSocketSend(socket.Handle, data + sent, length - sent, StepBudget(socket, g_transferMs.load()), error);
        if (n <= 0) {
            // A send of 0 bytes sets no error of its own, so the number is cleared rather than
            // reporting a stale one.
            if (n == 0) error = 0;
            t_lastError = error;
            Fail(socket, ExchangeStep::Send, error);
            LogText(LogVerbose | LogAlert, IDS_SEND_FAILED, DecimalText(error).c_str());
            return 0;
        }
        sent += n;
    }
    // An empty request skips the loop above and would otherwise count as sent. The connection is
    // already open here; as after the other failures, closing it is left to EndSocket.
    if (length == 0) {
        t_lastError = 0;
        Fail(socket, ExchangeStep::Send, 0);
        LogText(LogVerbose | LogAlert, IDS_SEND_FAILED, DecimalText(0).c_str());
        return 0;
    }
    LogText(LogVerbose | LogDetail, IDS_SENT_WAITING);
    return 1;
}

int ReceiveAll(ExchangeSocket& socket, char* buffer, int size) {
    if (size <= 0) return -1;
    std::memset(buffer, 0, static_cast<size_t>(size));
    int total = 0;
    bool failed = false;
    int error = 0;
    // One byte stays free for the NUL: a buffer of 1024 takes at most 1023 bytes of reply.
    while (total < size - 1) {
        int n = OsSocketReceive(socket.Handle, buffer + total, size - 1 - total,
                                StepBudget(socket, g_transferMs.load()), error);
        if (n > 0) {
            total += n;
            buffer[total] = '\0';
            // Stops as soon as the reply is whole, without waiting for a peer that keeps the
            // connection open.
            if (ReplyCompleteLength(buffer, total) >= 0) break;
            continue;
        }
        if (n == 0) break;
        // A reply that arrived counts even when the peer then goes quiet.
        if (error == OsTimedOutError() && total > 0) break;
        failed = true;
        break;
    }
    LogText(LogVerbose, IDS_DATA_RECEIVED);
    if (failed) {
        t_lastError = error;
        Fail(socket, ExchangeStep::Receive, error);
        return -1;
    }
    // A peer that closes without a word has not answered either.
    if (total == 0) Fail(socket, ExchangeStep::Receive, 0);
    return total;
}

void EndSocket(ExchangeSocket& socket) {
    // The handle and the flag are reset as they are used, so a second call closes and cleans up
    // nothing twice. The socket is closed before the layer is ended.
    if (socket.IsValid()) {
        OsSocketClose(socket.Handle);
        socket.Handle = OsInvalidSocket;
        LogText(LogVerbose, IDS_SOCKET_CLOSED);
    }
    // Only a use that this exchange began is ended; another thread's stays.
    if (socket.WinSockBegun) {
        OsNetCleanup();
        socket.WinSockBegun = false;
    }
    LogText(LogVerbose, IDS_WINSOCK_CLEANED);
}

int LastSocketError() { return t_lastError; }

std::string ExchangeFailureText(const ExchangeSocket& socket) {
    // Short, with the peer first: the log window shows a line's first 69 bytes.
    const int error = socket.FailedError;
    const OsNetErrorKind kind = OsClassifyNetError(error);
    int id = 0;
    switch (socket.FailedStep) {
    case ExchangeStep::None: return std::string();
    case ExchangeStep::Resolve:
        // Error 0 here means an empty host or the broadcast address, as ConnectAndSend sets it.
        id = error == 0 ? IDS_FAILED_BAD_ADDRESS
             : kind == OsNetErrorKind::TimedOut ? IDS_FAILED_RESOLVE_TIMEOUT : IDS_FAILED_NOT_FOUND;
        break;
    case ExchangeStep::Connect:
        id = kind == OsNetErrorKind::Refused       ? IDS_FAILED_REFUSED
             : kind == OsNetErrorKind::TimedOut    ? IDS_FAILED_CONNECT_TIMEOUT
             : kind == OsNetErrorKind::Unreachable ? IDS_FAILED_UNREACHABLE
             : kind == OsNetErrorKind::Reset       ? IDS_FAILED_RESET
                                                   : IDS_FAILED_CONNECT;
        break;
    case ExchangeStep::Send:
        id = kind == OsNetErrorKind::TimedOut ? IDS_FAILED_SEND_TIMEOUT
             : kind == OsNetErrorKind::Reset  ? IDS_FAILED_RESET
                                              : IDS_FAILED_SEND;
        break;
    case ExchangeStep::Receive:
        // Error 0 here is ReceiveAll's mark for a peer that closed without sending a byte.
        id = error == 0                       ? IDS_FAILED_CLOSED
             : kind == OsNetErrorKind::TimedOut ? IDS_FAILED_ANSWER_TIMEOUT
             : kind == OsNetErrorKind::Reset    ? IDS_FAILED_RESET
                                                : IDS_FAILED_RECEIVE;
        break;
    }
    return FormatTextId(id, socket.Peer.c_str(), DecimalText(error).c_str());
}

void LogPeerFailure(const std::string& peer, const std::string& line) {
    bool first;
    {
        std::lock_guard<std::mutex> lock(g_outageLock);
        // A peer not yet listed gets an empty entry, so its first failure differs from it. A run
        // of refused, refused, timed out, refused is reported at the normal level the first, third
        // and fourth time.
        std::string& reported = g_outages[peer];
        first = reported != line;
        reported = line;
    }
    // The lock is already released here, so logging does not hold up other threads' outage
    // records.
    if (first) LogMarkNext = true;
    LogEvent(first ? LogAlert : LogVerbose | LogAlert, line.c_str());
}

void EndOutage(const std::string& peer) {
    std::lock_guard<std::mutex> lock(g_outageLock);
    // With the entry gone, the next failure of this peer counts as new even if its text is the
    // same as before.
    g_outages.erase(peer);
}

void ResetOutagesForTests() {
    std::lock_guard<std::mutex> lock(g_outageLock);
    g_outages.clear();
}

void SetExchangeTimeoutsForTests(const ExchangeTimeouts& timeouts) {
    g_connectMs = timeouts.Connect;
    g_transferMs = timeouts.Transfer;
    g_exchangeMs = timeouts.Exchange;
}

void ResetExchangeTimeouts() {
    g_connectMs = ConnectTimeoutMs;
    g_transferMs = TransferTimeoutMs;
    g_exchangeMs = ExchangeTimeoutMs;
}
