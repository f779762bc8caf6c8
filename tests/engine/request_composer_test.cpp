// Request composer: exact request bytes per template, proxy form, credentials,
// replacement order and the 1023-byte cut.
#include "engine/request_composer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/update_tables.h"
#include "core/records.h"

namespace {
// Composes requests from hand-made accounts and compares them byte for byte with the expected
// text, of which Tail is the common end including the blank line. MakeAccount fills a record from
// defaults, Compose runs ComposeUpdateRequest on it and returns the text as a string, and the
// remaining tests call the plain request, placeholder and base64 functions directly. Endpoints and
// Prefs are global and steer the result, so the fixture resets both before and after each test.
const std::string Tail =
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n"
    "User-Agent: Skyvane/2.6.0\r\n"
    "\r\n";

uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d) {
    unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                              static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// The defaults go in first, since a starts uninitialised and the later assignments must survive
// them. The domain pointer is stored as it is, may be null, and must outlive the account; the
// strings must fit their fields because strcpy does not check.
Account MakeAccount(const DomainEntry* domain, const char* host, const char* user, const char* password) {
    Account a;
    SetAccountDefaults(a);
    a.Domain = domain;
    std::strcpy(a.HostName, host);
    std::strcpy(a.UserName, user);
    std::strcpy(a.Password, password);
    a.CurrentIP = Address(192, 0, 2, 7);
    return a;
}

// Returns a string because the local buffer is gone once the function ends.
std::string Compose(const Account& a, PassKind kind) {
    char buffer[RequestBufferSize];
    return ComposeUpdateRequest(a, kind, buffer);
}

class Composer : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEndpoints();
        SetPreferenceDefaults(Prefs);
    }
    // Repeats the reset so that a moved endpoint or a proxy setting does not reach a test of
    // another fixture.
    void TearDown() override { SetUp(); }
};

// A system row that no domain entry names, reached through a local entry.
const DomainEntry DslEntry = {"dsl.example", &UpdateSystems[3], 0};
}  // namespace

// The domain's system and the pass kind pick the template: Offline gives the offline form, while
// Automatic, Forced and Manual give the update form. Wildcard values 5, 1 and 2 show that nonzero
// is enough for ON. Custom rows send the host name as it stands, the others append the domain
// name, and a proxy changes just the request target to a full URL.
TEST_F(Composer, ExactRequestBytesForEveryTemplate) {
    struct Case {
        const char* name;
        const DomainEntry* domain;
        const char* host;
        int32_t wildcards, backupMX;
        const char* mx;
        PassKind kind;
        bool proxy;
        std::string expected;
    };
    // Base64 of "joe:secret", the login given to each account below.
    const std::string auth = "Authorization: Basic am9lOnNlY3JldA==\r\n";
    const Case cases[] = {
        {"A", &DomainTable[1], "home", 5, 0, "mx.example.org", Automatic, false,
         "GET /nic/update.net?system=dyndns&hostname=home.dyn-home.example&myip=192.0.2.7"
         "&wildcard=ON&mx=mx.example.org&backmx=NO HTTP/1.1\r\nHost: update.quillon.example\r\n" + auth + Tail},
        {"A proxy", &DomainTable[5], "home", 0, 1, "", Forced, true,
         "GET http://update.quillon.example/nic/update.net?system=dyndns&hostname=home.dyn-server.example"
         "&myip=192.0.2.7&wildcard=OFF&mx=&backmx=YES HTTP/1.1\r\nHost: update.quillon.example\r\n" + auth + Tail},
        {"B", &DomainTable[2], "home", 1, 1, "mx", Offline, false,
         "GET /nic/offline.net?system=dyndns&hostname=home.dyn-office.example&offline=YES HTTP/1.1\r\n"
         "Host: update.quillon.example\r\n" + auth + Tail},
        {"C custom", &DomainTable[0], "www.own.example", 0, 1, "", Manual, false,
         "GET /nic/update.net?system=custom&hostname=www.own.example&myip=192.0.2.7"
         "&wildcard=OFF&mx=&backmx=YES HTTP/1.1\r\nHost: update.quillon.example\r\n" + auth + Tail},
        {"D proxy", &DomainTable[0], "www.own.example", 0, 0, "", Offline, true,
         "GET http://update.quillon.example/nic/offline.net?system=custom&hostname=www.own.example"
         "&offline=YES HTTP/1.1\r\nHost: update.quillon.example\r\n" + auth + Tail},
        {"E", &DslEntry, "box", 2, 1, "mx", Automatic, false,
         "GET /nic?action=edit&started=1&hostname=YES&host_id=box.dsl.example&myip=192.0.2.7"
         "&wildcard=ON HTTP/1.1\r\nHost: members.dslreports.example\r\n" + auth + Tail},
    };
    for (const Case& c : cases) {
        // Assigned in each round, so a proxy row does not affect the row after it.
        Prefs.UseProxy = c.proxy;
        Account a = MakeAccount(c.domain, c.host, "joe", "secret");
        a.Wildcards = c.wildcards;
        a.BackupMX = c.backupMX;
        std::strcpy(a.MailExtender, c.mx);
        EXPECT_EQ(Compose(a, c.kind), c.expected) << c.name;
    }
}

TEST_F(Composer, MovedServerPortAppearsInHostAndProxyTarget) {
    ASSERT_TRUE(SetEndpoint(EndpointRole::MakerUpdate, "127.0.0.1:8081"));
    Account a = MakeAccount(&DomainTable[1], "home", "joe", "secret");
    std::string plain = Compose(a, Automatic);
    // Without a proxy the request line holds the path alone, and the moved server shows up in the
    // Host line.
    EXPECT_EQ(plain.substr(0, 20), "GET /nic/update.net?");
    EXPECT_NE(plain.find("\r\nHost: 127.0.0.1:8081\r\n"), std::string::npos);
    Prefs.UseProxy = 1;
    std::string proxied = Compose(a, Automatic);
    EXPECT_EQ(proxied.substr(0, 41), "GET http://127.0.0.1:8081/nic/update.net?");
}

TEST_F(Composer, PlainRequestWithAndWithoutProxy) {
    const char* tmpl = IpCheckServers[1].CheckTemplate;
    const char* host = IpCheckServers[1].CheckHost;
    char buffer[RequestBufferSize];
    EXPECT_EQ(std::string(ComposePlainRequest(host, tmpl, buffer)),
              "GET /ip.net HTTP/1.1\r\nHost: checkip.example\r\n" + Tail);
    Prefs.UseProxy = 1;
    EXPECT_EQ(std::string(ComposePlainRequest(host, tmpl, buffer)),
              "GET http://checkip.example/ip.net HTTP/1.1\r\nHost: checkip.example\r\n" + Tail);
    // Requests carry no other header, in particular no proxy credentials.
    Prefs.UseBasicAuthentication = 1;
    std::strcpy(Prefs.ProxyUser, "proxyuser");
    std::string text = ComposePlainRequest(host, tmpl, buffer);
    EXPECT_EQ(text.find("Proxy"), std::string::npos);
    EXPECT_EQ(text.find("Connection"), std::string::npos);
}

TEST_F(Composer, Base64OfShortAndHighBytes) {
    struct Case { const char* in; const char* out; };
    // One, two and three input bytes cover the padding forms ==, = and none. The bytes from 0x80
    // up catch a signed char being sign-extended: FF FE FD must give "//79".
    for (Case c : {Case{"", ""}, Case{"a", "YQ=="}, Case{"ab", "YWI="}, Case{"abc", "YWJj"},
                   Case{"\xff\xfe\xfd", "//79"}, Case{"\x80", "gA=="}, Case{"\xC4\xE3\xBA\xC3", "xOO6ww=="}})
        EXPECT_EQ(EncodeBase64(c.in), c.out) << c.in;
}

TEST_F(Composer, CredentialsAreUserColonPasswordAsStored) {
    struct Case { const char* user; const char* password; const char* encoded; };
    // An empty password still leaves the colon, so "joe:" is encoded. The Chinese pair must reach
    // the encoder as GBK, two bytes per character: the expected text decodes to D5 C5 C8 FD, a
    // colon, then C3 DC C2 EB.
    for (Case c : {Case{"joe", "", "am9lOg=="}, Case{"w", "x", "dzp4"},
                   Case{"张三", "密码", "1cXI/TrD3MLr"}}) {
        Account a = MakeAccount(&DomainTable[1], "home", c.user, c.password);
        EXPECT_NE(Compose(a, Automatic).find(std::string("\r\nAuthorization: Basic ") + c.encoded + "\r\n"),
                  std::string::npos)
            << c.encoded;
    }
}

TEST_F(Composer, ReplacementOrderAndRepeats) {
    Account a = MakeAccount(&DomainTable[0], "a###IP###b.###SERVER###.###CREDENTIALS###", "joe", "secret");
    std::strcpy(a.MailExtender, "###BACKUPMX###");
    std::string text = Compose(a, Automatic);
    // Later placeholders inside earlier values are expanded, earlier ones are not;
    // the credentials never leave the authorization line.
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "GET /nic/update.net?system=custom&hostname=a192.0.2.7b.###SERVER###.###CREDENTIALS###"
              "&myip=192.0.2.7&wildcard=OFF&mx=NO&backmx=NO HTTP/1.1");
    // The first match must lie right behind the 21 characters of "Authorization: Basic ", which
    // rules out a copy earlier in the request line.
    EXPECT_EQ(text.find("am9lOnNlY3JldA=="), text.find("Authorization: Basic ") + 21);

    // The new value contains the placeholder itself, so the search must go on behind the inserted
    // text or it would not end. The lower-case and the unfinished forms stay untouched.
    char buffer[RequestBufferSize] = "###HOST######HOST### ###host### ###HOST";
    EXPECT_STREQ(ExpandPlaceholder(buffer, "###HOST###", "###HOST###x"),
                 "###HOST###x###HOST###x ###host### ###HOST");
}

TEST_F(Composer, AnythingPastTheBufferIsCutAt1023Bytes) {
    // The guard lies directly behind the buffer, so a write past the end changes its G bytes.
    struct Guarded {
        char buffer[RequestBufferSize];
        char guard[64];
    } g;
    std::memset(g.guard, 'G', sizeof g.guard);
    std::string text(1000, 'x');
    text.replace(10, 6, "##P###");
    // Each replacement turns 6 characters into 100, so the full result would be 1000 + 2 * 94 =
    // 1188 characters. The second placeholder moves to 1084, past the cut.
    text.replace(990, 6, "##P###");
    std::strcpy(g.buffer, text.c_str());
    ExpandPlaceholder(g.buffer, "##P###", std::string(100, 'v').c_str());
    std::string result = g.buffer;
    EXPECT_EQ(result.size(), 1023u);
    EXPECT_EQ(result.substr(10, 100), std::string(100, 'v'));
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'G'));

    // The limit follows the array passed in: "a123b123c" needs 9 characters, but 8 bytes hold 7
    // and the terminator.
    char small[8] = "a#b#c";
    EXPECT_STREQ(ExpandPlaceholder(small, "#", "123"), "a123b12");

    // A long moved host and a host name that takes in the mail exchanger push a
    // real request past the limit; it is cut, not overrun.
    std::string host(250, 'h');
    ASSERT_TRUE(SetEndpoint(EndpointRole::MakerUpdate, (host + ":81").c_str()));
    Prefs.UseProxy = 1;
    // The host name's placeholder takes in the 80-character mail exchanger, giving 147 characters,
    // and the login of 32 + 1 + 32 = 65 bytes grows to 88 in base64. The 253-character server name
    // is needed twice, in the target and in the Host line.
    Account a = MakeAccount(&DomainTable[1], ("###MAILEXT###" + std::string(67, 'n')).c_str(), std::string(32, 'u').c_str(),
                            std::string(32, 'p').c_str());
    std::strcpy(a.MailExtender, std::string(80, 'm').c_str());
    std::memset(g.guard, 'G', sizeof g.guard);
    ComposeUpdateRequest(a, Automatic, g.buffer);
    result = g.buffer;
    EXPECT_EQ(result.size(), 1023u);
    EXPECT_EQ(result.substr(0, 18 + 250), "GET http://" + host + ":81/nic");
    EXPECT_EQ(std::string(g.guard, sizeof g.guard), std::string(sizeof g.guard, 'G'));
}

// An account without a domain, or an offline pass on a system that has no offline template, gives
// an empty string. The last check composes the same account with Automatic, showing that the pass
// kind made the difference.
TEST_F(Composer, NothingToSendWithoutDomainOrOfflineTemplate) {
    const DomainEntry zentry = {"zentry.example", &UpdateSystems[2], 0};
    EXPECT_EQ(Compose(MakeAccount(nullptr, "home", "joe", "pw"), Automatic), "");
    EXPECT_EQ(Compose(MakeAccount(&zentry, "home", "joe", "pw"), Offline), "");
    EXPECT_NE(Compose(MakeAccount(&zentry, "home", "joe", "pw"), Automatic), "");
}
