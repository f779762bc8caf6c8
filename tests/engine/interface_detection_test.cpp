// Interface filtering and selection over fake interface lists, the system's
// own list, and the dial-up check over the fake RAS library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/log_file.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "os/net.h"
#include "os_fake/dialup_fake.h"
#include "support/exchange_support.h"

namespace {

struct FakeEntry {
    uint32_t flags;
    const char* address;
};
// Global because FakeSource is handed over as a plain function. Nothing clears it between tests,
// so each test sets its own list before asking.
std::vector<FakeEntry> g_entries;

// Writes the entries one behind the other and returns the bytes used, not the number of entries.
// It stops before an entry that would not fit whole, so the area is never overrun.
int FakeSource(unsigned char* area, int size) {
    int used = 0;
    for (const FakeEntry& e : g_entries) {
        if (used + InterfaceEntrySize > size) break;
        MakeInterfaceEntry(area + used, e.flags, Address(e.address));
        used += InterfaceEntrySize;
    }
    return used;
}


class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsSetInterfaceSourceForTests(FakeSource);
    }
    void TearDown() override {
        // Puts the system's own list back; the SystemInterfaces test below has no fixture and
        // depends on it.
        OsSetInterfaceSourceForTests(nullptr);
    }
    ExchangeEnvironment env;
};

TEST_F(InterfaceTest, LoopbackAndPrivateAddressesNeverCount) {
    g_entries = {{1 | 4, "127.0.0.1"}, {1, "192.168.1.5"}, {1, "203.0.113.7"}};
    // The index counts usable entries only: the public address is third in the list but has index
    // 0.
    EXPECT_EQ(SelectInterfaceAddress(0), Address("203.0.113.7"));
    EXPECT_EQ(SelectInterfaceAddress(5), Address("203.0.113.7"));  // beyond: the last usable one
    EXPECT_EQ(UsableInterfaceTexts(), std::vector<std::string>{"203.0.113.7"});
    EXPECT_TRUE(env.LogFileHas("IP 127.0.0.1 是一个本地的回馈接口，将会被忽略"));
    EXPECT_TRUE(env.LogFileHas("IP 203.0.113.7 正常"));
}

TEST_F(InterfaceTest, PrivateRangesAreExactlyTheirBounds) {
    g_entries = {{1, "172.15.0.1"}, {1, "172.16.0.1"}, {1, "172.31.255.1"}, {1, "172.32.0.1"}};
    EXPECT_EQ(SelectInterfaceAddress(0), Address("172.15.0.1"));
    EXPECT_EQ(SelectInterfaceAddress(1), Address("172.32.0.1"));
    g_entries = {{1, "10.255.0.1"}, {1, "11.0.0.1"}, {1, "192.167.0.1"}, {1, "192.168.255.255"}, {1, "127.0.0.2"},
                 {1, "169.254.3.4"}, {1, "100.64.0.1"}};
    EXPECT_EQ(UsableInterfaceTexts(), (std::vector<std::string>{"11.0.0.1", "192.167.0.1", "127.0.0.2", "169.254.3.4", "100.64.0.1"}));
}

TEST_F(InterfaceTest, OnlyPrivateGivesNoAddressAndSaysWhy) {
    g_entries = {{1, "10.0.0.2"}};
    // 0 means that no address was found, whether all entries were filtered out or, as further
    // down, the list was empty.
    EXPECT_EQ(SelectInterfaceAddress(0), 0u);
    EXPECT_NE(env.LogFileText().find(std::string(": IP number 10.0.0.2 is in a private range and will be ignored") + OsLogLineEnd),
              std::string::npos);
    g_entries.clear();
    EXPECT_EQ(SelectInterfaceAddress(0), 0u);
    EXPECT_TRUE(UsableInterfaceTexts().empty());
}

TEST_F(InterfaceTest, AtMostTenEntriesAreRead) {
    g_entries.assign(12, {1, "10.1.1.1"});
    // The only usable address is the twelfth entry, so finding nothing shows that the entries
    // after the tenth are not looked at.
    g_entries[11] = {1, "203.0.113.7"};
    unsigned char area[InterfaceAreaSize];
    EXPECT_EQ(ListInterfaces(area), 10);
    EXPECT_EQ(SelectInterfaceAddress(0), 0u);
}

TEST(SystemInterfaces, ListsIPv4EntriesWithTheLoopbackFlag) {
    unsigned char area[InterfaceAreaSize] = {};
    int count = ListInterfaces(area);
    ASSERT_GT(count, 0);
    bool loopbackSeen = false;
    for (int i = 0; i < count; ++i) {
        const unsigned char* e = area + i * InterfaceEntrySize;
        uint16_t family;
        uint32_t flags, address;
        // Copied out byte by byte because the area is a plain byte array without alignment. The
        // flags are at offset 0, the family at 4 and the address at 8.
        std::memcpy(&family, e + 4, 2);
        std::memcpy(&flags, e, 4);
        std::memcpy(&address, e + 8, 4);
        // 2 is AF_INET, the IPv4 family.
        EXPECT_EQ(family, 2);
        if (address == Address("127.0.0.1")) {
            EXPECT_NE(flags & InterfaceLoopbackFlag, 0u);
            loopbackSeen = true;
        }
    }
    EXPECT_TRUE(loopbackSeen);
}

// The RAS library is the fake one: whether it exists, how many connections
// are up, and what the check handed over.
class DialUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeDialUpScript ras;
        ras.Present = true;
        // Only scripts the fake; each test loads the library itself, so it can change the script
        // first.
        ScriptFakeDialUp(ras);
    }
    void TearDown() override {
        // Unloads while the fake is still scripted, then resets it. A test may have unloaded
        // already, so a second unload has to be harmless.
        UnloadDialUpLibrary();
        ResetFakeDialUp();
    }
    ExchangeEnvironment env;
};

TEST_F(DialUpTest, CountsTheConnectionsInAOneEntryBuffer) {
    ASSERT_EQ(LoadDialUpLibrary(), 0);
    // Indexed by the number of connections: none gives 0, one gives 1, and two no longer fit the
    // one-entry buffer, which counts as a failed check, -1.
    const int expected[] = {0, 1, -1};
    for (uint32_t n = 0; n < 3; ++n) {
        SetFakeDialUpConnections(n);
        EXPECT_EQ(CheckDialUpConnection(), expected[n]) << n << " connections";
        FakeDialUpCalls calls = FakeDialUpCallsMade();
        // RAS expects the size of an entry in its first word. As the byte count is the same 412,
        // the buffer holds exactly one entry.
        EXPECT_EQ(calls.FirstWord, 412u);
        EXPECT_EQ(calls.Bytes, 412u);
        EXPECT_EQ(calls.CountIn, 1u);
    }
    EXPECT_TRUE(env.LogHas("    RAS 连接可用。"));
    EXPECT_TRUE(env.LogHas("    列举 RAS 连接失败！"));
    UnloadDialUpLibrary();
    EXPECT_EQ(FakeDialUpCallsMade().Unloads, 1);
    EXPECT_EQ(CheckDialUpConnection(), -1);
    // Still the three calls from the loop: after the unload the check answers -1 without calling
    // into the library.
    EXPECT_EQ(FakeDialUpCallsMade().Enumerations, 3);
}

TEST_F(DialUpTest, MissingLibraryOrFunctionMeansNoCheck) {
    // Replaces the script from SetUp with a default one, under which the library cannot be loaded.
    ScriptFakeDialUp(FakeDialUpScript{});
    EXPECT_EQ(LoadDialUpLibrary(), -1);
    EXPECT_TRUE(env.LogFileHas("不能加载 RASAPI32.DLL ！"));
    EXPECT_EQ(CheckDialUpConnection(), -1);
    EXPECT_EQ(FakeDialUpCallsMade().Enumerations, 0);

    FakeDialUpScript noStatus;
    noStatus.Present = true;
    noStatus.HasStatusFunction = false;
    ScriptFakeDialUp(noStatus);
    EXPECT_EQ(LoadDialUpLibrary(), -1);
    // The test has not called unload itself, so this one comes from the failed load: a library
    // lacking a needed function is released at once.
    EXPECT_EQ(FakeDialUpCallsMade().Unloads, 1);
    EXPECT_TRUE(env.LogFileHas("RASAPI32.DLL 已卸载。"));
    EXPECT_EQ(CheckDialUpConnection(), -1);
    EXPECT_EQ(FakeDialUpCallsMade().Enumerations, 0);
}

}  // namespace
