// Exchanges over TLS: the stand-in behind a TLS front on 127.0.0.1 with
// certificates from a test CA made here, trusted through SSL_CERT_FILE. What
// a refused certificate leaves (the line, the status, nothing sent), what a
// good one carries (the request of plain HTTP), and the proxy's tunnel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <random>
#include <string>

#include "engine/account_update.h"
#include "engine/http_exchange.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "engine/version_check.h"
#include "engine/web_address.h"
#include "os/net.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "support/exchange_support.h"
#include "support/recording_hooks.h"
#include "support/scratch_registry.h"
#include "tools/standin/test_ca.h"
#include "tools/standin/tls_front.h"

namespace {

const EndpointRole kRoles[] = {EndpointRole::MakerUpdate, EndpointRole::MakerWeb, EndpointRole::DslReports,
                               EndpointRole::IpCheck};

bool LookUpLocalhost(const char* host, uint32_t& address, int& error) {
    if (std::strcmp(host, "localhost") != 0 && std::strcmp(host, "other.example") != 0) {
        error = 11001;
        return false;
    }
    address = Address("127.0.0.1");
    return true;
}

bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300 && !done(); ++i) usleep(10000);
    return done();
}

// The log's lines without their time stamps.
std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const std::string& line : LogLines()) out.push_back(line.substr(line.find(": ") + 2));
    return out;
}

int OneInterface(unsigned char* area, int) {
    MakeInterfaceEntry(area, 1, Address("203.0.113.7"));
    return InterfaceEntrySize;
}

class TlsExchangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::random_device rd;
        dir_ = (std::filesystem::temp_directory_path() / ("skyvane-ca-" + std::to_string(rd()))).string();
        std::filesystem::create_directories(dir_);
        made_ = MakeTestCertificates(dir_);
        setenv("SSL_CERT_FILE", (dir_ + "/ca.crt").c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("SSL_CERT_FILE");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void SetUp() override {
        ASSERT_TRUE(made_) << "the test CA could not be made (openssl; see " << dir_ << "/openssl.log)";
        ASSERT_TRUE(server.Start());
        services.AddAccount({"alice", "secret", FullHost("home"), false});
        server.SetResponder(services.Responder());
        OsSetInterfaceSourceForTests(OneInterface);
        OsSetHostLookupForTests(LookUpLocalhost);
        SetExchangeTimeoutsForTests({3000, 3000, 6000});
        ForceNextUpdate = 0;
        account = &MakeAccount(0, "alice", "secret", "home");
    }
    void TearDown() override {
        front.Stop();
        OsSetHostLookupForTests(nullptr);
        OsSetInterfaceSourceForTests(nullptr);
    }

    bool StartFront(const std::string& name) {
        return front.Start(server.Port(), dir_ + "/" + name + ".crt", dir_ + "/" + name + ".key");
    }
    // Every server role at "localhost" with the given scheme and port text.
    static void PointAt(const std::string& target) {
        for (EndpointRole role : kRoles) ASSERT_TRUE(SetEndpoint(role, target.c_str())) << target;
    }
    static void SetPrefs(int useHttps, int useProxy = 0, uint16_t proxyPort = 0) {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.UseHttps = useHttps;
        Prefs.UseProxy = useProxy;
        std::strcpy(Prefs.ProxyServer, "127.0.0.1");
        Prefs.ProxyPort = proxyPort;
    }
    std::string Status() {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        return account->StatusText;
    }
    void ClearLog() {
        ResetEventLogForTests();
        SetLogFilePath(env.TempDir() + "/skyvane.log");
    }
    // The failure line of an update that TLS refused, the server first.
    static std::string RefusedLine(const std::string& target, int reasonId) {
        return FormatTextId(IDS_UPDATE_FAILED_BECAUSE, FormatTextId(reasonId, target.c_str()).c_str());
    }

    static std::string dir_;
    static bool made_;
    ExchangeEnvironment env;
    RecordingHooks hooks;
    standin::UpdateServices services;
    standin::ScriptedServer server;
    standin::TlsFront front;
    Account* account = nullptr;
};
std::string TlsExchangeTest::dir_;
bool TlsExchangeTest::made_ = false;

TEST_F(TlsExchangeTest, EachCertificateDecidesWhetherTheRequestIsSent) {
    const struct {
        const char* name;
        int reasonId;  // 0: accepted
    } cases[] = {
        {"other", IDS_TLS_NAME_MISMATCH},
        {"expired", IDS_TLS_EXPIRED},
        {"unknown", IDS_TLS_UNTRUSTED},
        {"forged", IDS_TLS_UNTRUSTED},  // the trusted root's name, not its key
        {"good", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StartFront(c.name));
        std::string target = "localhost:" + std::to_string(front.Port());
        PointAt("https://" + target);
        account->LastIP = 0;
        account->RetryDelay = 0;
        account->Update = 1;
        server.ClearRequests();
        ClearLog();
        UpdateAccount(*account, Manual);

        if (c.reasonId == 0) {
            EXPECT_EQ(account->LastResult, 0);
            EXPECT_EQ(account->LastIP, Address("203.0.113.7"));
            EXPECT_EQ(server.Requests().size(), 1u);
            EXPECT_TRUE(env.LogFileHas(FormatTextId(IDS_TLS_ESTABLISHED, target.c_str())));
        } else {
            std::string line = RefusedLine(target, c.reasonId);
            EXPECT_EQ(account->LastResult, -1);
            EXPECT_EQ(account->LastIP, 0u);
            EXPECT_EQ(Status(), line);
            // One alert, shown without verbose logging too, marked as an error.
            std::vector<std::string> messages = Messages();
            auto at = std::find(messages.begin(), messages.end(), "*** " + line);
            ASSERT_NE(at, messages.end());
            EXPECT_EQ(std::count(messages.begin(), messages.end(), *at), 1);
            std::vector<int32_t> marked = MarkedLogLines();
            EXPECT_NE(std::find(marked.begin(), marked.end(), at - messages.begin()), marked.end());
            EXPECT_TRUE(WaitUntil([&] { return front.Refused() == 1; }));
            EXPECT_EQ(server.ConnectionCount(), 0u);
            EXPECT_EQ(services.RegisteredAddress(FullHost("home")), "");
        }
        front.Stop();
    }
}

TEST_F(TlsExchangeTest, RequestAndLogAreThoseOfPlainHttp) {
    VerboseLogging = false;
    PointAt("localhost:" + std::to_string(server.Port()));
    UpdateAccount(*account, Manual);
    ASSERT_EQ(server.Requests().size(), 1u);
    std::string plain = server.Requests()[0];
    std::vector<std::string> plainLog = Messages();
    ASSERT_EQ(account->LastResult, 0);

    // A stand-in that has not seen the address yet, so that it answers alike.
    standin::UpdateServices fresh;
    fresh.AddAccount({"alice", "secret", FullHost("home"), false});
    server.SetResponder(fresh.Responder());
    ASSERT_TRUE(StartFront("good"));
    PointAt("https://localhost:" + std::to_string(front.Port()));
    account->LastIP = 0;
    account->RetryDelay = 0;
    server.ClearRequests();
    ClearLog();
    UpdateAccount(*account, Manual);
    EXPECT_EQ(account->LastResult, 0);
    EXPECT_EQ(account->LastIP, Address("203.0.113.7"));
    ASSERT_EQ(server.Requests().size(), 1u);
    // Only the port in the Host line differs: the front's, as an override names it.
    std::string expected = plain;
    std::string from = "Host: localhost:" + std::to_string(server.Port()) + "\r\n";
    ASSERT_NE(expected.find(from), std::string::npos);
    expected.replace(expected.find(from), from.size(), "Host: localhost:" + std::to_string(front.Port()) + "\r\n");
    EXPECT_EQ(server.Requests()[0], expected);
    EXPECT_EQ(Messages(), plainLog);
}

TEST_F(TlsExchangeTest, UseHttpsTakesTheAddressAndVersionChecksToo) {
    ScratchRegistry scratch;
    ASSERT_TRUE(StartFront("good"));
    PointAt("localhost:" + std::to_string(front.Port()));
    SetPrefs(1);
    services.SetCheckAddress("198.51.100.30");
    services.SetVersionPage("2.6.0", "");
    EXPECT_EQ(QueryWebAddress(1), Address("198.51.100.30"));
    EXPECT_EQ(RunVersionCheck(0), 0);
    EXPECT_TRUE(env.LogHas(LoadText(IDS_VERSION_CURRENT)));
    EXPECT_EQ(front.Connections(), 2u);
    EXPECT_EQ(server.Requests().size(), 2u);

    // Off again: the same override is plain HTTP to the front, which refuses it.
    SetPrefs(0);
    server.ClearRequests();
    EXPECT_EQ(QueryWebAddress(1), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

// An address check refused by TLS leaves no address; the account says why.
TEST_F(TlsExchangeTest, RefusedAddressCheckTellsTheAccount) {
    ASSERT_TRUE(StartFront("unknown"));
    std::string target = "localhost:" + std::to_string(front.Port());
    PointAt("https://" + target);
    {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.Connection = 2;
        Prefs.Interface = 0;
    }
    UpdateAccount(*account, Manual);
    EXPECT_EQ(Status(), FormatTextId(IDS_WEB_IP_FAILED, FormatTextId(IDS_TLS_UNTRUSTED, target.c_str()).c_str()));
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

// The next exchange with the same server takes up the first one's session;
// another name at the same address gets none and has its certificate checked.
TEST_F(TlsExchangeTest, SessionsServeTheNameTheyWereCheckedFor) {
    ASSERT_TRUE(StartFront("good"));
    std::string port = std::to_string(front.Port());
    PointAt("https://localhost:" + port);
    for (int i = 0; i < 2; ++i) {
        account->LastIP = 0;
        account->RetryDelay = 0;
        UpdateAccount(*account, Manual);
        EXPECT_EQ(account->LastResult, 0) << i;
    }
    EXPECT_EQ(front.ResumedHandshakes(), 1u);

    // Another server at that address, which does not know the session: its
    // own certificate decides.
    uint16_t same = front.Port();
    front.Stop();
    ASSERT_TRUE(front.Start(server.Port(), dir_ + "/unknown.crt", dir_ + "/unknown.key", same));
    account->LastIP = 0;
    account->RetryDelay = 0;
    UpdateAccount(*account, Manual);
    EXPECT_EQ(Status(), RefusedLine("localhost:" + port, IDS_TLS_UNTRUSTED));
    front.Stop();
    ASSERT_TRUE(front.Start(server.Port(), dir_ + "/good.crt", dir_ + "/good.key", same));

    PointAt("https://other.example:" + port);
    account->LastIP = 0;
    account->RetryDelay = 0;
    UpdateAccount(*account, Manual);
    EXPECT_EQ(Status(), RefusedLine("other.example:" + port, IDS_TLS_NAME_MISMATCH));
    EXPECT_EQ(front.ResumedHandshakes(), 0u);
    EXPECT_EQ(server.Requests().size(), 2u);
}

// A peer that does not speak TLS: the handshake fails or runs out, and
// nothing of the request reaches it, nor a second, plain attempt.
TEST_F(TlsExchangeTest, PeerWithoutTlsGetsNoRequest) {
    standin::Reply plainAnswer = standin::HttpReply(200, "OK", "good 203.0.113.7");
    plainAnswer.WaitForRequest = false;
    standin::Reply silent;
    silent.End = standin::Ending::Hang;
    const struct {
        const char* name;
        standin::Reply reply;
        int reasonId;
    } cases[] = {
        {"plain HTTP answer", plainAnswer, IDS_TLS_HANDSHAKE},
        {"silence", silent, IDS_TLS_TIMED_OUT},
    };
    SetExchangeTimeoutsForTests({1000, 1000, 1500});
    SetPrefs(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::ScriptedServer peer;
        ASSERT_TRUE(peer.Start());
        peer.Queue(c.reply);
        std::string target = "localhost:" + std::to_string(peer.Port());
        PointAt(target);
        account->RetryDelay = 0;
        UpdateAccount(*account, Manual);
        peer.Stop();
        EXPECT_EQ(account->LastResult, -1);
        EXPECT_EQ(Status(), RefusedLine(target, c.reasonId));
        EXPECT_EQ(peer.ConnectionCount(), 1u);
        for (const std::string& bytes : peer.Requests()) {
            EXPECT_EQ(bytes.find("GET "), std::string::npos);
            EXPECT_EQ(bytes.find("Authorization"), std::string::npos);
        }
    }
}

// Through a proxy the tunnel comes first, to port 443 when no override names
// one; a proxy that refuses it gets nothing more.
TEST_F(TlsExchangeTest, ProxyRefusingTheTunnelGetsOnlyTheConnect) {
    standin::ScriptedServer proxy;
    ASSERT_TRUE(proxy.Start());
    proxy.Queue(standin::HttpReply(403, "Forbidden", "no"));
    PointAt("localhost");
    SetPrefs(1, 1, proxy.Port());
    UpdateAccount(*account, Manual);
    proxy.Stop();
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0], "CONNECT localhost:443 HTTP/1.1\r\nHost: localhost:443\r\n\r\n");
    std::string proxyPeer = FormatTextId(IDS_PEER_PROXY, ("127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    std::string line = FormatTextId(IDS_UPDATE_FAILED_BECAUSE,
                                    FormatTextId(IDS_TLS_PROXY_REFUSED, proxyPeer.c_str(), "localhost:443, HTTP 403").c_str());
    EXPECT_EQ(Status(), line);
    EXPECT_TRUE(env.LogHas(line));
    EXPECT_EQ(account->LastResult, -1);
}

}  // namespace
