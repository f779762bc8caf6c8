// Web-based address detection: the address-check exchange with the stand-in
// and the scan of the page for the first dotted address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/update_tables.h"
#include "engine/web_address.h"
#include "engine/interface_detection.h"
#include "os/net.h"
#include "support/exchange_support.h"

using standin::Reply;

namespace {

// Compares what the address query returns with the address in the page that a scripted server
// sends back, 0 standing for none. SetUp starts the server before pointing the endpoints at its
// port, and sets connection mode 2, in which GetCurrentAddress goes to that server. A reply is
// queued, or a responder installed, before each query that should find an address on a page. The
// parser's own test at the end feeds it text directly and needs no server.
class WebAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start());
        env.PointEndpointsAt(server.Port());
        Prefs.Connection = 2;
    }
    // Queues the whole reply as one piece before asking, so the exchange finds its answer waiting.
    uint32_t Query(const std::string& reply, int32_t index = 1) {
        Reply r;
        r.Pieces = {reply};
        server.Queue(r);
        return QueryWebAddress(index);
    }

    ExchangeEnvironment env;
    standin::ScriptedServer server;
};

struct PageCase {
    const char* name;
    const char* reply;
    const char* address;  // "" for none
};

TEST_F(WebAddressTest, FirstDottedAddressOfThePage) {
    const PageCase cases[] = {
        {"body", "HTTP/1.1 200 OK\r\n\r\n<html><body>Current IP Address: 203.0.113.7</body></html>", "203.0.113.7"},
        {"no html tag, headers scanned",
         "HTTP/1.1 200 OK\r\nDate: Tue, 22 Dec 2026 13:00:00 GMT\r\nContent-Length: 30\r\n\r\nyour address 198.51.100.9",
         "198.51.100.9"},
        {"capital tag", "HTTP/1.1 200 OK\r\nX-Seen: 192.0.2.1\r\n\r\n<HTML>You are 203.0.113.8</HTML>", "203.0.113.8"},
        {"five groups", "HTTP/1.1 200 OK\r\n\r\n<html>1.2.3.4.5 then 10.0.0.1</html>", "10.0.0.1"},
        {"four-digit group", "HTTP/1.1 200 OK\r\n\r\n<html>1234.1.1.1 and 5.6.7.8</html>", "5.6.7.8"},
        {"group above 255", "HTTP/1.1 200 OK\r\n\r\n<html>300.1.1.1 but 10.0.0.1</html>", "10.0.0.1"},
        {"letter ends it", "HTTP/1.1 200 OK\r\n\r\n<html>10.0.0.1x</html>", "10.0.0.1"},
        {"at the very end", "HTTP/1.1 200 OK\r\n\r\n<html>203.0.113.9", "203.0.113.9"},
        {"bad candidate at the end", "HTTP/1.1 200 OK\r\n\r\n<html>1.1.1.999", ""},
        {"broadcast is no address", "HTTP/1.1 200 OK\r\n\r\n<html>255.255.255.255 1.2.3.4</html>", "1.2.3.4"},
        {"short runs", "HTTP/1.1 200 OK\r\n\r\n<html>1.2.3 4.5 6..7.8.9</html>", ""},
        {"no address", "HTTP/1.1 200 OK\r\n\r\n<html>nothing here</html>", ""},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Query(c.reply), *c.address ? Address(c.address) : 0u);
    }
    // Both rows connect to their own host; the request is the plain check request.
    ASSERT_FALSE(server.Requests().empty());
    // rfind with position 0 matches only at the start, so this is a prefix check; it stops before
    // the port, which is not fixed here.
    EXPECT_EQ(server.Requests()[0].rfind("GET /ip.net HTTP/1.1\r\nHost: 127.0.0.1:", 0), 0u);
}

TEST_F(WebAddressTest, APageInSeveralPiecesIsReadWholeUpToTheBuffer) {
    // These are 25 bytes, which the padding lengths below subtract to place the address exactly.
    std::string head = "HTTP/1.1 200 OK\r\n\r\n<html>";
    Reply pieces;
    pieces.Pieces = {head, std::string(500, 'z'), "203.0.113.7</html>"};
    pieces.PauseMs = 150;
    server.Queue(pieces);
    EXPECT_EQ(QueryWebAddress(1), Address("203.0.113.7"));

    // The address may be anywhere in the first 2046 bytes, also across the
    // boundary of two 1023-byte reads; beyond them nothing is seen.
    std::string address = "203.0.113.7";
    // 993 fill bytes put the address at offset 1018: "203.0" ends the first read and ".113.7"
    // begins the second.
    std::string crossing = head + std::string(1023 - head.size() - 5, 'z') + address + "</html>";
    EXPECT_EQ(Query(crossing), Address("203.0.113.7"));
    std::string last = head + std::string(2046 - head.size() - address.size(), 'z') + address + "</html>";
    EXPECT_EQ(Query(last), Address("203.0.113.7"));
    // One more fill byte than above pushes the final 7 out of the buffer. What remains,
    // "203.0.113.", has three groups and gives 0; a last group of two digits would still leave a
    // valid but shortened address.
    std::string beyond = head + std::string(2046 - head.size() - address.size() + 1, 'z') + address + "</html>";
    EXPECT_EQ(Query(beyond), 0u);
}

TEST_F(WebAddressTest, RowsAndSources) {
    EXPECT_EQ(QueryWebAddress(2), 0u);
    EXPECT_EQ(QueryWebAddress(-1), 0u);
    // Indexes outside the rows must be refused before any connection is made, so this count is
    // taken before the valid queries.
    EXPECT_EQ(server.ConnectionCount(), 0u);

    standin::UpdateServices services;
    services.SetCheckAddress("198.51.100.20");
    // The responder answers by request, so the two queries below need no queued replies; each adds
    // one connection.
    server.SetResponder(services.Responder());
    EXPECT_EQ(GetCurrentAddress(0), Address("198.51.100.20"));
    EXPECT_EQ(GetCurrentAddress(1), Address("198.51.100.20"));
    EXPECT_EQ(server.ConnectionCount(), 2u);

    // Another connection mode asks the interfaces instead.
    Prefs.Connection = 1;
    OsSetInterfaceSourceForTests([](unsigned char* area, int) {
        MakeInterfaceEntry(area, 1, Address("203.0.113.44"));
        return InterfaceEntrySize;
    });
    EXPECT_EQ(GetCurrentAddress(1), Address("203.0.113.44"));
    // The source is set through a free function, not the fixture, so it is taken out here to keep
    // it from later tests.
    OsSetInterfaceSourceForTests(nullptr);
    EXPECT_EQ(server.ConnectionCount(), 2u);
    // The local services end with this body, while the server is a fixture member and lives
    // longer, so it is stopped first.
    server.Stop();
}

TEST_F(WebAddressTest, ThroughTheProxyTheTargetNamesTheCheckHost) {
    {
        // The braces release the records lock before the query begins.
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.UseProxy = 1;
        std::strcpy(Prefs.ProxyServer, "127.0.0.1");
        Prefs.ProxyPort = server.Port();
    }
    EXPECT_EQ(Query("HTTP/1.1 200 OK\r\n\r\n<html>203.0.113.7</html>"), Address("203.0.113.7"));
    ASSERT_EQ(server.Requests().size(), 1u);
    // Proxy and check host are the same server here, so only the absolute address in the request
    // line shows that the proxy route was taken.
    std::string expected = "GET http://127.0.0.1:" + std::to_string(server.Port()) + "/ip.net HTTP/1.1\r\n";
    EXPECT_EQ(server.Requests()[0].rfind(expected, 0), 0u);
}

TEST_F(WebAddressTest, NoServerMeansNoAddress) {
    server.Stop();
    EXPECT_EQ(QueryWebAddress(1), 0u);
}

TEST(ParseDottedAddress, MovesTheCursorPastWhatItExamined) {
    struct Case {
        const char* text;
        const char* address;  // "" for none
        int advance;
    } cases[] = {
        {"1.2.3.4 rest", "1.2.3.4", 8},      {"1.2.3", "", 5},          {"1234.1.1.1", "", 4},
        {"1.2.3.4.5 x", "", 8},              {"300.1.1.1 x", "", 10},   {"10.0.0.1x", "10.0.0.1", 9},
        {"9.9.9.9", "9.9.9.9", 7},           {"1.2.3..4567", "", 6},
    };
    for (const Case& c : cases) {
        char text[32];
        std::strcpy(text, c.text);
        char* cursor = text;
        uint32_t a = ParseDottedAddress(cursor);
        EXPECT_EQ(a, *c.address ? Address(c.address) : 0u) << c.text;
        EXPECT_EQ(cursor - text, c.advance) << c.text;
    }
}

}  // namespace
