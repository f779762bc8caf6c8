// The built-in tables: shape and invariants, and the endpoint overrides.
#include "core/update_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {
// Counts the rows before the end marker, a row whose Name is null. Works for any table whose rows
// have a Name pointer; DomainTable's rows use DomainName and need their own loop.
template <typename Row>
int RowsBeforeMarker(const Row* table) {
    int n = 0;
    while (table[n].*(&Row::Name) != nullptr) ++n;
    return n;
}
int DomainRows() {
    int n = 0;
    while (DomainTable[n].DomainName) ++n;
    return n;
}
// A null text contains nothing, so a missing template fails the check instead of crashing strstr.
bool Contains(const char* text, const char* part) { return text && std::strstr(text, part); }
}  // namespace

TEST(UpdateTables, ShapeAndInvariants) {
    // Overrides change the global tables, so each test here starts from the built-in values.
    ResetEndpoints();
    // These counts are asserted because the checks below index fixed rows.
    ASSERT_EQ(RowsBeforeMarker(UpdateSystems), 4);
    ASSERT_EQ(DomainRows(), 6);
    ASSERT_EQ(RowsBeforeMarker(IpCheckServers), 2);

    std::set<std::string> names;
    for (int i = 0; DomainTable[i].DomainName; ++i) {
        const DomainEntry& d = DomainTable[i];
        // Row 0 is the one members-only domain, with a system and flags of its own; the others
        // share UpdateSystems[0] and have no flags.
        EXPECT_EQ((d.DomainFlags & MembersOnly) != 0, i == 0) << i;
        EXPECT_EQ(d.System, i == 0 ? &UpdateSystems[1] : &UpdateSystems[0]) << i;
        EXPECT_EQ(d.DomainFlags, i == 0 ? (MembersOnly | FullHostName) : 0) << i;
        // insert reports false for a name already in the set, which catches duplicates.
        EXPECT_TRUE(names.insert(d.DomainName).second) << d.DomainName;
    }
    EXPECT_STREQ(DomainTable[0].DomainName, "<dyndns custom>");

    for (int i = 0; UpdateSystems[i].Name; ++i) {
        const UpdateSystem& s = UpdateSystems[i];
        EXPECT_TRUE(s.ServerHost && *s.ServerHost) << i;
        // The last system is the exception: another port, a page as reply, and neither an offline
        // template nor a sign-up address.
        EXPECT_EQ(s.ServerPort, i == 3 ? 80 : 81) << i;
        EXPECT_TRUE(Contains(s.UpdateTemplate, "###HOST###")) << i;
        EXPECT_EQ(s.ReplyKind, i == 3 ? PageReply : ReturnCodeReply) << i;
        EXPECT_EQ(s.OfflineTemplate != nullptr, i < 2) << i;
        EXPECT_EQ(s.SignUpUrl != nullptr, i < 3) << i;
        // The accounts window enables its options from these placeholders.
        EXPECT_TRUE(Contains(s.UpdateTemplate, "###WILDCARD###")) << i;
        EXPECT_EQ(Contains(s.UpdateTemplate, "###MAILEXT###"), i != 3) << i;
        EXPECT_EQ(Contains(s.UpdateTemplate, "###BACKUPMX###"), i != 3) << i;
        EXPECT_FALSE(Contains(s.UpdateTemplate, "###CREDENTIALS###")) << i;
    }
    // Compares pointers: both rows must share one template, not just equal text.
    EXPECT_EQ(UpdateSystems[0].UpdateTemplate, UpdateSystems[2].UpdateTemplate);
    EXPECT_STREQ(UpdateSystems[0].SignUpUrl, "http://www.quillon.example/skyvane/ipreg.net");
    EXPECT_STREQ(UpdateSystems[1].SignUpUrl, "http://update.quillon.example:81/nic/mydyndns/custom/add");
    EXPECT_STREQ(UpdateSystems[2].SignUpUrl, "http://update.quillon.example:81/nic/create");

    EXPECT_STREQ(IpCheckServers[0].Name, "Corvix");
    EXPECT_EQ(IpCheckServers[0].CheckPort, 81);
    EXPECT_STREQ(IpCheckServers[1].Name, IpCheckServers[1].CheckHost);
    EXPECT_EQ(IpCheckServers[1].CheckPort, 80);
    for (int i = 0; i < 2; ++i)
        EXPECT_STREQ(IpCheckServers[i].CheckTemplate, "GET ###SERVER###/ip.net HTTP/1.1\r\n");
}

TEST(UpdateTables, EndpointOverrideMovesHostAndPortOfEveryRowOfItsRole) {
    ResetEndpoints();
    // The role covers the first three update systems and the first address check server.
    // UpdateSystems[3] keeps its own host, and the sign-up address in row 1 has to follow the new
    // host and port.
    ASSERT_TRUE(SetEndpoint(EndpointRole::MakerUpdate, "127.0.0.1:8081"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(UpdateSystems[i].ServerHost, "127.0.0.1");
        EXPECT_EQ(UpdateSystems[i].ServerPort, 8081);
    }
    EXPECT_STREQ(IpCheckServers[0].CheckHost, "127.0.0.1");
    EXPECT_EQ(IpCheckServers[0].CheckPort, 8081);
    EXPECT_STREQ(UpdateSystems[3].ServerHost, "members.dslreports.example");
    EXPECT_STREQ(UpdateSystems[1].SignUpUrl, "http://127.0.0.1:8081/nic/mydyndns/custom/add");

    char name[300];
    // An overridden host is named with its port, whereas the built-in host on port 81 is named
    // without it, as the last check shows.
    EXPECT_STREQ(HostHeaderName(UpdateSystems[0].ServerHost, name), "127.0.0.1:8081");
    EXPECT_STREQ(HostHeaderName(IpCheckServers[1].CheckHost, name), "checkip.example");

    // Without a port in the override the port stays 80 and the header name has none. The row's
    // Name changes along with its host.
    ASSERT_TRUE(SetEndpoint(EndpointRole::IpCheck, "localhost"));
    EXPECT_STREQ(IpCheckServers[1].Name, "localhost");
    EXPECT_EQ(IpCheckServers[1].CheckPort, 80);
    EXPECT_STREQ(HostHeaderName(IpCheckServers[1].CheckHost, name), "localhost");

    ResetEndpoints();
    EXPECT_STREQ(UpdateSystems[0].ServerHost, "update.quillon.example");
    EXPECT_EQ(UpdateSystems[0].ServerPort, 81);
    EXPECT_STREQ(HostHeaderName(UpdateSystems[0].ServerHost, name), "update.quillon.example");
}

TEST(UpdateTables, UnusableOverridesLeaveTheTablesAlone) {
    ResetEndpoints();
    const std::string tooLong(256, 'h');
    // Covers a missing host or port, ports outside 1 to 65535, trailing letters, spaces, line
    // breaks, a path and a host of 256 characters.
    for (const char* bad : {"", ":81", "host:", "host:0", "host:65536", "host:8x", "a b",
                            "evil\r\nX-Injected: 1", "h/path", tooLong.c_str()}) {
        EXPECT_FALSE(SetEndpoint(EndpointRole::MakerUpdate, bad)) << bad;
        // Checked after each attempt, so an override that fails halfway can't leave a changed host
        // or port unnoticed.
        EXPECT_STREQ(UpdateSystems[0].ServerHost, "update.quillon.example");
        EXPECT_EQ(UpdateSystems[0].ServerPort, 81);
    }
}
