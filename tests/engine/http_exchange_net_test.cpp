// The exchange against the scripted stand-in on 127.0.0.1: the end of a
// reply, time-outs, resets, the proxy rule and the masked request copy.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <string>

#include "engine/http_exchange.h"
#include "engine/request_composer.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "os/log_file.h"
#include "os/clock.h"
#include "os/net.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "support/exchange_support.h"

using standin::Ending;
using standin::Reply;
using standin::ScriptedServer;

namespace {

class ExchangeTest : public ::testing::Test {
protected:
    // ASSERT rather than EXPECT: without a listening server, a test stops here instead of failing
    // later with misleading socket results.
    void SetUp() override { ASSERT_TRUE(server.Start()); }

    // One whole exchange to the stand-in; the reply stays in reply.
    int Exchange(const char* request = "GET /x HTTP/1.1\r\nHost: a\r\n\r\n") {
        // Runs the calls in the order an exchange needs: start, connect and send, receive, end.
        // EndSocket runs on the failure path too, so a failed connect still gives its socket back.
        ExchangeSocket s = StartSocket();
        // Stays -2 when ConnectAndSend does not return 1, which keeps "never sent" apart from the
        // -1 that ReceiveAll gives for a failed receive.
        int n = -2;
        if (ConnectAndSend(s, "127.0.0.1", server.Port(), request) == 1) n = ReceiveAll(s, reply, sizeof reply);
        EndSocket(s);
        return n;
    }

    ExchangeEnvironment env;
    ScriptedServer server;
    // Written by ReceiveAll only. After a failed connect it still holds whatever was there before,
    // so look at the return value first.
    char reply[ReplyBufferSize];
};

int64_t MsSince(int64_t start) { return OsMonotonicMs() - start; }

TEST_F(ExchangeTest, PiecesAreJoinedInOrderAndTheRequestArrivesUnchanged) {
    std::string whole = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\ngood 127.0.0.1\r\n";
    // The reply goes out in several pieces, so one successful read is not the whole answer; the
    // length and text below hold only if later pieces are appended behind the earlier ones.
    server.Queue(standin::SplitReply(whole, 7, 15));
    const char request[] = "GET /nic/update.net HTTP/1.1\r\nHost: h\r\n\r\n";
    EXPECT_EQ(Exchange(request), static_cast<int>(whole.size()));
    EXPECT_EQ(std::string(reply), whole);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], request);
}

TEST_F(ExchangeTest, LongReplyFillsTheBufferToItsLastByte) {
    std::string body(5000 - 40, 'x');
    Reply r = standin::HttpReply(200, "OK", body);
    // Guards the test itself: the reply must be far longer than the buffer, or the truncation
    // below would not be exercised.
    ASSERT_GE(r.Pieces[0].size(), 5000u - 60);
    r.End = Ending::KeepOpen;  // a full buffer ends the reply too
    server.Queue(r);
    // 1023 characters and not more, because the last byte of the buffer is kept for the
    // terminating zero; strlen on the next line would run past the end without it.
    EXPECT_EQ(Exchange(), 1023);
    EXPECT_EQ(std::strlen(reply), 1023u);
    EXPECT_EQ(std::string(reply, 1023), r.Pieces[0].substr(0, 1023));
}

TEST_F(ExchangeTest, PeerClosingWithoutAnswerGivesEmptyReply) {
    // A reply without pieces: the peer takes the request and closes. An orderly close is no error,
    // so the result is 0 and not -1, and the buffer must still be terminated.
    server.Queue(Reply{});
    EXPECT_EQ(Exchange(), 0);
    EXPECT_STREQ(reply, "");
}

TEST_F(ExchangeTest, ResetDuringTheReceiveIsAReceiveFailure) {
    // Wine sends an orderly close ahead of the reset of a zero-linger socket,
    // so its own stand-in cannot reset a connection.
    if (RunningUnderWine()) GTEST_SKIP() << "Wine cannot abort a connection from its side";
    Reply r;
    // Only 4 of the 400 announced bytes are sent, so the exchange is still waiting for more when
    // the reset comes. Unlike a time-out after some data, a reset discards what arrived and gives
    // -1.
    r.Pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\ngood"};
    r.End = Ending::Reset;
    server.Queue(r);
    EXPECT_EQ(Exchange(), -1);
    // The error is read after Exchange has already called EndSocket, so ending the socket must not
    // wipe the recorded error.
    EXPECT_NE(LastSocketError(), 0);
}

TEST_F(ExchangeTest, HungServerEndsWithinTheTimeOut) {
    Reply r;
    r.End = Ending::Hang;
    server.Queue(r);
    // The second value, 800 ms, bounds a single wait for data, and the third, 5000 ms, the whole
    // exchange. Finishing under 4000 ms shows that the shorter bound ended the wait. No byte had
    // arrived, hence -1.
    SetExchangeTimeoutsForTests({1000, 800, 5000});
    int64_t start = OsMonotonicMs();
    EXPECT_EQ(Exchange(), -1);
    EXPECT_EQ(LastSocketError(), OsTimedOutError());
    EXPECT_LT(MsSince(start), 4000);
}

TEST_F(ExchangeTest, WholeExchangeBoundCutsATrickle) {
    // Every piece comes within the receive bound, but the exchange has its own.
    Reply r = standin::SplitReply(std::string(200, 'y'), 1, 100);
    // The header is 40 bytes and announces 200 more, so a complete reply would be 240 bytes. Any n
    // below 240 proves that the trickle was cut off.
    r.Pieces.insert(r.Pieces.begin(), "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n");
    server.Queue(r);
    // The whole-exchange bound of 1200 ms is the one meant to strike: each piece arrives well
    // inside the 800 ms receive bound, which starts anew with every piece.
    SetExchangeTimeoutsForTests({1000, 800, 1200});
    int64_t start = OsMonotonicMs();
    int n = Exchange();
    EXPECT_GT(n, 0);  // what arrived before the bound counts
    EXPECT_LT(n, 240);
    EXPECT_LT(MsSince(start), 4000);
}

// A keep-alive server answers completely and leaves the connection open: the
// reply ends where its length says, long before any time-out.
TEST_F(ExchangeTest, KeepAliveRepliesEndAtTheirOwnEnd) {
    // Deliberately long: a reply whose end went unnoticed would sit out the 10000 ms receive bound
    // and break the 5000 ms limit checked in the loop.
    SetExchangeTimeoutsForTests({5000, 10000, 20000});
    std::vector<Reply> replies;
    replies.push_back(standin::HttpReply(200, "OK", "good 127.0.0.1\r\n"));
    replies.push_back(standin::ChunkedReply(200, {"good 127.0.0.1\r\n", "more"}));
    Reply noBody;
    noBody.Pieces = {"HTTP/1.1 204 No Content\r\n\r\n"};
    replies.push_back(noBody);
    // Taken by value, so changing the ending leaves the list alone. Every pass makes a new
    // connection, although the server holds the previous one open.
    for (Reply r : replies) {
        r.End = Ending::KeepOpen;
        server.Queue(r);
        int64_t start = OsMonotonicMs();
        // The count and text match the raw piece, so for the chunked reply the size lines stay in
        // the buffer; receiving finds the end but does not decode the body.
        EXPECT_EQ(Exchange(), static_cast<int>(r.Pieces[0].size()));
        EXPECT_EQ(std::string(reply), r.Pieces[0]);
        EXPECT_LT(MsSince(start), 5000);
    }
}

TEST_F(ExchangeTest, ReplyThatArrivedCountsWhenTheServerThenGoesQuiet) {
    Reply r;
    r.Pieces = {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\ngood 127.0.0.1\r\n"};
    r.End = Ending::KeepOpen;  // no length: the body would end with the connection
    server.Queue(r);
    // Only the time-out can end this reply, yet the result is the byte count and not -1: a
    // time-out is a failure only while nothing has arrived.
    EXPECT_EQ(Exchange(), static_cast<int>(r.Pieces[0].size()));
}

TEST_F(ExchangeTest, ConnectionRefusedFailsAtConnect) {
    // Read before Stop, while the server still owns the port. Afterwards nothing listens there and
    // the connection is refused.
    uint16_t port = server.Port();
    server.Stop();
    ExchangeSocket s = StartSocket();
    EXPECT_EQ(ConnectAndSend(s, "127.0.0.1", port, "GET / HTTP/1.1\r\n\r\n"), 0);
    EndSocket(s);
    // The logged number is compared with LastSocketError after EndSocket, so this also relies on
    // the error outliving the socket.
    EXPECT_TRUE(env.LogHas(FormatTextId(IDS_CONNECT_FAILED, DecimalText(LastSocketError()).c_str())));
}

TEST_F(ExchangeTest, CredentialsGoOnTheWireButNeverIntoTheLog) {
    Account& a = MakeAccount(0, "alice", "s3cr3t-pw");
    a.CurrentIP = Address("203.0.113.7");
    // Has to come before the request is composed and sent, because the connection below takes its
    // host and port from UpdateSystems.
    env.PointEndpointsAt(server.Port());
    server.Queue(standin::HttpReply(200, "OK", "good 203.0.113.7\r\n"));
    char request[RequestBufferSize];
    ComposeUpdateRequest(a, Automatic, request);
    ASSERT_NE(std::strstr(request, "Authorization: Basic "), nullptr);
    // The encoded form is searched for as well as the password: Base64 can be turned back by
    // anyone, so leaving it in the log would reveal the same secret.
    const std::string encoded = EncodeBase64("alice:s3cr3t-pw");

    ExchangeSocket s = StartSocket();
    ASSERT_EQ(ConnectAndSend(s, UpdateSystems[0].ServerHost, UpdateSystems[0].ServerPort, request), 1);
    EXPECT_GT(ReceiveAll(s, reply, sizeof reply), 0);
    EndSocket(s);

    ASSERT_EQ(server.Requests().size(), 1u);
    // The server must see the request exactly as composed. Masking therefore has to work on a
    // copy, never on the buffer that is sent.
    EXPECT_EQ(server.Requests()[0], request);
    EXPECT_NE(server.Requests()[0].find("Authorization: Basic " + encoded + "\r\n"), std::string::npos);
    std::string file = env.LogFileText();
    // (the file keeps the platform's line ends inside a message too)
    EXPECT_NE(file.find(std::string("Authorization: Basic ********") + OsLogLineEnd), std::string::npos);
    EXPECT_EQ(file.find(encoded), std::string::npos);
    EXPECT_EQ(file.find("s3cr3t"), std::string::npos);
    // The log lines are kept apart from the log file, so both are searched.
    for (const std::string& line : env.LogLines()) {
        EXPECT_EQ(line.find(encoded), std::string::npos);
        EXPECT_EQ(line.find("s3cr3t"), std::string::npos);
    }
}

// The mask has a fixed width of eight asterisks, whether the credentials had 12 characters or 3,
// so it does not give away their length. It ends at the line end or, failing that, at the end of
// the text; a request without the header comes back unchanged.
TEST(MaskCredentials, ReplacesOnlyTheCredentials) {
    EXPECT_EQ(MaskCredentials("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwdw==\r\nX: y\r\n\r\n"),
              "GET / HTTP/1.1\r\nAuthorization: Basic ********\r\nX: y\r\n\r\n");
    EXPECT_EQ(MaskCredentials("Authorization: Basic abc"), "Authorization: Basic ********");
    EXPECT_EQ(MaskCredentials("GET / HTTP/1.1\r\n\r\n"), "GET / HTTP/1.1\r\n\r\n");
}

TEST_F(ExchangeTest, ProxyTakesTheConnectionWhateverTheCallerNamed) {
    {
        // Prefs is shared, so it is changed under the records lock. The inner block releases the
        // lock before the exchange begins.
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.UseProxy = 1;
        std::strcpy(Prefs.ProxyServer, "127.0.0.1");
        // With port 5000, for example, the stored value would be 70536 (65536 + 5000), and the
        // connection must still go to 5000.
        Prefs.ProxyPort = 0x10000 | server.Port();  // only the low 16 bits count
    }
    server.Queue(standin::HttpReply(200, "OK", "good 1.2.3.4\r\n"));
    ExchangeSocket s = StartSocket();
    // Were the named host used, it would have to be resolved: it is not.
    ASSERT_EQ(ConnectAndSend(s, "update.quillon.example", 81, "GET http://h/ HTTP/1.1\r\n\r\n"), 1);
    EXPECT_GT(ReceiveAll(s, reply, sizeof reply), 0);
    EndSocket(s);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(env.LogFileHas(FormatTextId(IDS_RESOLVING, "update.quillon.example")));
}

TEST_F(ExchangeTest, EmptyProxyServerIsAnUnusableAddress) {
    {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.UseProxy = 1;
        Prefs.ProxyServer[0] = '\0';
        Prefs.ProxyPort = server.Port();
    }
    ExchangeSocket s = StartSocket();
    // The named host and port belong to the running server, so falling back to a direct connection
    // would succeed. The result 0 and the connection count of 0 rule that out.
    EXPECT_EQ(ConnectAndSend(s, "127.0.0.1", server.Port(), "GET / HTTP/1.1\r\n\r\n"), 0);
    EndSocket(s);
    EXPECT_TRUE(env.LogHas(LoadText(IDS_BAD_SERVER_ADDRESS)));
    // The same message spelled out: the check by id would still pass if the text behind it
    // changed, this one would not.
    EXPECT_TRUE(env.LogHas("请求失败，不可用的服务器地址！"));
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(ExchangeTest, BroadcastAddressIsTakenAsAnAddressAndRejected) {
    // 0xFFFFFFFF is also what the classic inet_addr returns for text that is no address. The
    // resolver must tell the two apart, or this address would be sent to a name lookup.
    EXPECT_EQ(ResolveHost("255.255.255.255"), 0xFFFFFFFFu);
    ExchangeSocket s = StartSocket();
    EXPECT_EQ(ConnectAndSend(s, "255.255.255.255", server.Port(), "GET / HTTP/1.1\r\n\r\n"), 0);
    EndSocket(s);
    EXPECT_TRUE(env.LogFileHas(FormatTextId(IDS_ALREADY_ADDRESS, "255.255.255.255")));
    EXPECT_TRUE(env.LogHas(LoadText(IDS_BAD_SERVER_ADDRESS)));
    // The rejection must come from the check of the address, not from a failed lookup, so no such
    // failure may be logged.
    EXPECT_FALSE(env.LogFileHas(FormatTextId(IDS_RESOLVE_FAILED, "255.255.255.255", "")));
}

TEST_F(ExchangeTest, DottedHostIsNotResolvedAndNamesAre) {
    EXPECT_EQ(ResolveHost("127.0.0.1"), Address("127.0.0.1"));
    EXPECT_TRUE(env.LogFileHas("127.0.0.1 已经是一个 IP 地址，无须再解析"));
    // The missing message is the evidence that no lookup took place; the returned address alone
    // would not show it.
    EXPECT_FALSE(env.LogFileHas(FormatTextId(IDS_RESOLVED, "127.0.0.1")));
    // 0 stands for "no address", and an empty name gives it too.
    EXPECT_EQ(ResolveHost(""), 0u);
    EXPECT_EQ(ResolveHost("localhost"), Address("127.0.0.1"));
    EXPECT_TRUE(env.LogFileHas(FormatTextId(IDS_RESOLVED, "localhost")));
}

// A resolver that swallows the query: the lookup returns only when the test
// lets it go, long after the exchange has given up on it.
class HungResolver {
public:
    // Sets the flag back before the hook goes in, so that a second instance blocks again after an
    // earlier one was released.
    HungResolver() {
        released_ = false;
        OsSetHostLookupForTests(Lookup);
    }
    // The hook is removed first so that no further lookup enters. The flag is then set under the
    // lock the waiting thread uses, so the wake-up cannot slip in between its test of the flag and
    // its wait.
    ~HungResolver() {
        OsSetHostLookupForTests(nullptr);
        std::lock_guard<std::mutex> lock(lock_);
        released_ = true;
        release_.notify_all();
    }
    static int Calls() { return calls_; }

private:
    static bool Lookup(const char*, uint32_t&, int& error) {
        ++calls_;
        std::unique_lock<std::mutex> lock(lock_);
        // The predicate covers both a spurious wake-up and a release that came before the wait
        // began.
        release_.wait(lock, [] { return released_; });
        error = 11001;
        return false;
    }
    // All state is static because Lookup is a plain function without an object, and because a
    // released thread may still be using the lock after the instance is gone.
    static inline std::mutex lock_;
    static inline std::condition_variable release_;
    static inline bool released_ = false;
    static inline std::atomic<int> calls_{0};
};

TEST_F(ExchangeTest, HungNameLookupFailsWithinWhatIsLeftOfTheExchange) {
    HungResolver resolver;
    SetExchangeTimeoutsForTests({1000, 800, 2000});
    ExchangeSocket s = StartSocket();
    // The budget runs from StartSocket, so this pause spends 1000 of the 2000 ms and leaves about
    // 1000 for the lookup. A lookup given a fresh budget would take about 2000 and miss the 1800
    // limit below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // half the budget is gone
    int64_t start = OsMonotonicMs();
    EXPECT_EQ(ConnectAndSend(s, "update.example", server.Port(), "GET / HTTP/1.1\r\n\r\n"), 0);
    int64_t took = MsSince(start);
    EndSocket(s);
    EXPECT_EQ(HungResolver::Calls(), 1);
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 1800);  // the rest of the budget, not a whole one
    // The caller sees a time-out and not the 11001 from Lookup, which is returned only after the
    // exchange has given up.
    EXPECT_EQ(LastSocketError(), OsTimedOutError());
    EXPECT_TRUE(env.LogFileHas(FormatTextId(IDS_RESOLVE_FAILED, "update.example",
                                            DecimalText(OsTimedOutError()).c_str())));
    EXPECT_TRUE(env.LogHas(LoadText(IDS_BAD_SERVER_ADDRESS)));
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(ExchangeTest, FailedStartIsNeverCleanedUp) {
    OsFailNetStartupForTests(10091);
    int before = OsNetCleanupCountForTests();
    ExchangeSocket s = StartSocket();
    EXPECT_FALSE(s.IsValid());
    // This flag decides whether EndSocket cleans up. Windows counts start-ups and clean-ups per
    // process, so an extra clean-up here could end the use of another exchange.
    EXPECT_FALSE(s.WinSockBegun);
    EXPECT_EQ(ConnectAndSend(s, "127.0.0.1", server.Port(), "GET / HTTP/1.1\r\n\r\n"), 0);
    EndSocket(s);
    EXPECT_EQ(OsNetCleanupCountForTests(), before);
    EXPECT_TRUE(env.LogFileHas(FormatTextId(IDS_WINSOCK_FAILED, "10091")));
    // The message is in the log even though the count did not move, so it cannot serve as proof of
    // a clean-up.
    EXPECT_TRUE(env.LogFileHas(LoadText(IDS_WINSOCK_CLEANED)));
    // Clears the scripted failure; the start below would fail as well otherwise.
    OsFailNetStartupForTests(0);
    // A begun exchange ends its own use once.
    s = StartSocket();
    EXPECT_TRUE(s.WinSockBegun);
    EndSocket(s);
    EXPECT_EQ(OsNetCleanupCountForTests(), before + 1);
}

TEST_F(ExchangeTest, ExchangesOnSeveralThreadsKeepTheirOwnUse) {
    standin::UpdateServices services;
    services.SetKeepAlive(true);
    server.SetResponder(services.Responder());
    int before = OsNetCleanupCountForTests();
    std::vector<std::thread> threads;
    // The workers only count successes and leave the assertions to the main thread after the join;
    // atomic because four threads add to it.
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                // A buffer for each exchange: the fixture's reply is shared by all threads and
                // would be overwritten.
                char buffer[ReplyBufferSize];
                ExchangeSocket s = StartSocket();
                if (ConnectAndSend(s, "127.0.0.1", server.Port(), "GET /ip.net HTTP/1.1\r\nHost: a\r\n\r\n") == 1 &&
                    ReceiveAll(s, buffer, sizeof buffer) > 0 && std::strstr(buffer, "127.0.0.1"))
                    ++good;
                EndSocket(s);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), 20);
    // 4 threads with 5 exchanges each make 20, and every one must be matched by exactly one
    // clean-up.
    EXPECT_EQ(OsNetCleanupCountForTests(), before + 20);
    server.Stop();  // before the services it calls go away
}

struct CompleteCase {
    const char* data;
    int expected;  // -1: more may follow; else the text's own length
};

TEST(ReplyCompleteLength, KnowsWhereEachKindOfReplyEnds) {
    // "good " has 5 bytes, so a length of 5 is complete and 6 is not. In the look-alike case the
    // chunk's 7 bytes are 0, CR, LF, CR, LF, 1, 2, and no last chunk has come yet. 4294967500 is
    // 2^32 + 204: cut to 32 bits it would pass for a 204 without a body, while 3 of its 5 bytes
    // are still to come.
    const CompleteCase cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\ngood ", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ngood ", -1},
        {"HTTP/1.1 200 OK\r\ncontent-length:0\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\ngood \r\n0\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\ngood \r\n0\r\n", -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\ngood \r\n", -1},
        // Data that looks like a last chunk is still data.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n0\r\n\r\n12\r\n", -1},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\ngood \r\n0\r\nX: 1\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\ngood 1.2.3.4\r\n", -1},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", 0},
        // A status number too long for an int is no 204.
        {"HTTP/1.1 4294967500 X\r\nContent-Length: 5\r\n\r\ngo", -1},
        {"garbage", -1},
    };
    for (const CompleteCase& c : cases) {
        int length = static_cast<int>(std::strlen(c.data));
        // The 0 in the table is only a mark for "complete"; the function itself returns the length
        // of the text in that case.
        EXPECT_EQ(ReplyCompleteLength(c.data, length), c.expected == 0 ? length : -1) << c.data;
    }
}

}  // namespace
