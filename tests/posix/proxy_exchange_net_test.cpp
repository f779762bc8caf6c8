// The proxy path through a real HTTP proxy: tinyproxy, started here on
// 127.0.0.1 with its own configuration, carries an account update and an
// address check to the stand-in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/account_update.h"
#include "engine/http_exchange.h"
#include "engine/request_composer.h"
#include "engine/web_address.h"
#include "core/update_tables.h"
#include "engine/interface_detection.h"
#include "os/net.h"
#include "support/exchange_support.h"
#include "tools/standin/test_ca.h"
#include "tools/standin/tls_front.h"

// POSIX leaves this declaration to the program; posix_spawn below gets it so that the proxy
// inherits the test's environment.
extern char** environ;

namespace {

// The first path that is executable wins. An empty string means neither is, and SetUp turns that
// into a skipped test.
std::string FindTinyproxy() {
    for (const char* p : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
        if (access(p, X_OK) == 0) return p;
    return std::string();
}

// Starts a scripted server to learn a port number, then stops it so that tinyproxy can listen on
// that number. 0 means the server did not start.
uint16_t FreePort() {
    standin::ScriptedServer probe;
    if (!probe.Start()) return 0;
    uint16_t port = probe.Port();
    probe.Stop();
    return port;
}

// Only tries a connection on loopback and closes it without sending a byte. SetUp polls with it to
// learn when the proxy listens.
bool Accepts(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class TinyproxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string binary = FindTinyproxy();
        if (binary.empty()) GTEST_SKIP() << "tinyproxy is not installed (apt-get install tinyproxy)";
        ASSERT_TRUE(server.Start());
        env.PointEndpointsAt(server.Port());
        port = FreePort();
        ASSERT_NE(port, 0);
        conf = env.TempDir() + "/tinyproxy.conf";
        log = env.TempDir() + "/tinyproxy.log";
        std::ofstream out(conf);
        out << "Port " << port << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 10\nMaxClients 8\n"
            << "LogLevel Connect\nLogFile \"" << log << "\"\nPidFile \"" << env.TempDir() << "/tinyproxy.pid\"\n";
        // Flushes the configuration to disk before the proxy is spawned to read it.
        out.close();
        // With -d tinyproxy stays in the foreground, so the spawned pid is the proxy itself and
        // TearDown can signal and reap it.
        const char* argv[] = {binary.c_str(), "-d", "-c", conf.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns the error number itself, so 0 is the only success.
        int r = posix_spawn(&pid, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(r, 0);
        // At most 100 tries with 50 ms between them, about five seconds, before the start counts
        // as failed.
        for (int i = 0; i < 100 && !Accepts(port); ++i) usleep(50000);
        ASSERT_TRUE(Accepts(port)) << "tinyproxy did not start";
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.UseProxy = 1;
        std::strcpy(Prefs.ProxyServer, "127.0.0.1");
        Prefs.ProxyPort = port;
    }
    void TearDown() override {
        // pid stays -1 when nothing was spawned, and kill with -1 would signal every process the
        // user may signal. The wait reaps the proxy, so it has ended before the members are
        // destroyed.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
        // The interface source is set process-wide by the tests, so it is put back here for
        // whatever runs next.
        OsSetInterfaceSourceForTests(nullptr);
    }
    std::string ProxyLog() const {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are destroyed in reverse order: the server goes before the services that supplied
    // its responder, and the environment goes last.
    ExchangeEnvironment env;
    standin::UpdateServices services;
    standin::ScriptedServer server;
    uint16_t port = 0;
    pid_t pid = -1;
    std::string conf, log;
};

TEST_F(TinyproxyTest, AccountUpdateGoesThroughTheProxy) {
    services.AddAccount({"alice", "secret", FullHost("home"), false});
    server.SetResponder(services.Responder());
    OsSetInterfaceSourceForTests([](unsigned char* area, int) {
        MakeInterfaceEntry(area, 1, Address("203.0.113.7"));
        return InterfaceEntrySize;
    });
    SetExchangeTimeoutsForTests({5000, 5000, 10000});
    ForceNextUpdate = 0;
    Account& a = MakeAccount(0, "alice", "secret", "home");
    UpdateAccount(a, Automatic);
    EXPECT_EQ(a.LastResult, 0);
    EXPECT_EQ(a.LastIP, Address("203.0.113.7"));
    EXPECT_EQ(services.RegisteredAddress(FullHost("home")), "203.0.113.7");

    std::string target = "http://127.0.0.1:" + std::to_string(server.Port()) +
                         "/nic/update.net?system=dyndns&hostname=" + FullHost("home") + "&myip=203.0.113.7";
    // A plain HTTP request to a proxy names the full URL instead of just the path, so the log must
    // show scheme, host and port too.
    EXPECT_NE(ProxyLog().find("GET " + target), std::string::npos) << ProxyLog();
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    // The proxy adds Via on the way, so finding it in what the server received proves the request
    // did not arrive directly.
    EXPECT_NE(request.find("Via: "), std::string::npos);
    EXPECT_NE(request.find("Authorization: Basic " + EncodeBase64("alice:secret") + "\r\n"), std::string::npos);
}

TEST_F(TinyproxyTest, AddressCheckGoesThroughTheProxy) {
    services.SetCheckAddress("198.51.100.30");
    server.SetResponder(services.Responder());
    SetExchangeTimeoutsForTests({5000, 5000, 10000});
    Prefs.Connection = 2;
    EXPECT_EQ(QueryWebAddress(1), Address("198.51.100.30"));
    EXPECT_NE(ProxyLog().find("GET http://127.0.0.1:" + std::to_string(server.Port()) + "/ip.net HTTP/1.1"),
              std::string::npos);
}

// Over TLS the proxy gets a CONNECT and then only the encrypted stream; the
// request inside is the server's own form, untouched by the proxy.
TEST_F(TinyproxyTest, TlsGoesThroughATunnel) {
    ASSERT_TRUE(MakeTestCertificates(env.TempDir()));
    // Makes the test authority the trusted one, so that the front's certificate can be verified.
    // It must be set before the update connects, and it is unset right after so later tests do not
    // inherit it.
    setenv("SSL_CERT_FILE", (env.TempDir() + "/ca.crt").c_str(), 1);
    // The front ends the TLS connection and passes the plain request on to the scripted server,
    // which is why server.Requests() can be read below.
    standin::TlsFront front;
    ASSERT_TRUE(front.Start(server.Port(), env.TempDir() + "/good.crt", env.TempDir() + "/good.key"));
    std::string target = "localhost:" + std::to_string(front.Port());
    for (EndpointRole role : {EndpointRole::MakerUpdate, EndpointRole::IpCheck})
        ASSERT_TRUE(SetEndpoint(role, ("https://" + target).c_str()));
    services.AddAccount({"alice", "secret", FullHost("home"), false});
    server.SetResponder(services.Responder());
    OsSetInterfaceSourceForTests([](unsigned char* area, int) {
        MakeInterfaceEntry(area, 1, Address("203.0.113.7"));
        return InterfaceEntrySize;
    });
    SetExchangeTimeoutsForTests({5000, 5000, 10000});
    ForceNextUpdate = 0;
    Account& a = MakeAccount(0, "alice", "secret", "home");
    UpdateAccount(a, Automatic);
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(a.LastResult, 0);
    EXPECT_EQ(services.RegisteredAddress(FullHost("home")), "203.0.113.7");
    EXPECT_NE(ProxyLog().find("CONNECT " + target), std::string::npos) << ProxyLog();
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    // rfind with position 0 matches only at the start, so this is a prefix test. Inside the tunnel
    // the request line carries the path alone, not the full URL of the plain case.
    EXPECT_EQ(request.rfind("GET /nic/update.net?system=dyndns&hostname=" + FullHost("home") + "&myip=203.0.113.7&", 0),
              0u);
    EXPECT_NE(request.find("\r\nHost: " + target + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("Authorization: Basic " + EncodeBase64("alice:secret") + "\r\n"), std::string::npos);
    // The proxy sees only encrypted bytes here and cannot add its header.
    EXPECT_EQ(request.find("Via: "), std::string::npos);
}

}  // namespace
