// Interface filtering and selection over fake interface lists, the system's
// own list, and the dial-up check with a stand-in for the RAS library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/log_file.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "os/net.h"
#include "support/exchange_support.h"

namespace {

struct FakeEntry {
    uint32_t flags;
    const char* address;
};
std::vector<FakeEntry> g_entries;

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
        OsSetInterfaceSourceForTests(nullptr);
    }
    ExchangeEnvironment env;
};

TEST_F(InterfaceTest, LoopbackAndPrivateAddressesNeverCount) {
    g_entries = {{1 | 4, "127.0.0.1"}, {1, "192.168.1.5"}, {1, "203.0.113.7"}};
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
    EXPECT_EQ(SelectInterfaceAddress(0), 0u);
    EXPECT_NE(env.LogFileText().find(std::string(": IP number 10.0.0.2 is in a private range and will be ignored") + OsLogLineEnd),
              std::string::npos);
    g_entries.clear();
    EXPECT_EQ(SelectInterfaceAddress(0), 0u);
    EXPECT_TRUE(UsableInterfaceTexts().empty());
}

TEST_F(InterfaceTest, AtMostTenEntriesAreRead) {
    g_entries.assign(12, {1, "10.1.1.1"});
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
        std::memcpy(&family, e + 4, 2);
        std::memcpy(&flags, e, 4);
        std::memcpy(&address, e + 8, 4);
        EXPECT_EQ(family, 2);
        if (address == Address("127.0.0.1")) {
            EXPECT_NE(flags & InterfaceLoopbackFlag, 0u);
            loopbackSeen = true;
        }
    }
    EXPECT_TRUE(loopbackSeen);
}

// A stand-in for the RAS library: how many connections are up, and what the
// check handed over.
struct FakeRas {
    bool present = true;
    bool hasStatus = true;
    int connections = 0;
    int enumerations = 0;
    int unloads = 0;
    uint32_t firstWord = 0, bytes = 0, countIn = 0;
} g_ras;
int g_library;

DialUpCalls FakeRasCalls() {
    DialUpCalls c;
    c.Load = [](const char* name) -> void* {
        return g_ras.present && std::strcmp(name, "RASAPI32.DLL") == 0 ? &g_library : nullptr;
    };
    c.Find = [](void*, const char* name) -> void* {
        if (std::strcmp(name, "RasEnumConnectionsA") == 0) return &g_ras;
        if (std::strcmp(name, "RasGetConnectStatusA") == 0 && g_ras.hasStatus) return &g_ras.hasStatus;
        return nullptr;
    };
    c.Unload = [](void*) {
        ++g_ras.unloads;
        return true;
    };
    c.Enumerate = [](void*, void* buffer, uint32_t* bytes, uint32_t* count) -> uint32_t {
        ++g_ras.enumerations;
        std::memcpy(&g_ras.firstWord, buffer, 4);
        g_ras.bytes = *bytes;
        g_ras.countIn = *count;
        if (g_ras.connections > 1) {
            *bytes = 412 * g_ras.connections;
            return 603;  // the one-entry buffer is too small
        }
        *count = static_cast<uint32_t>(g_ras.connections);
        return 0;
    };
    return c;
}

class DialUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ras = FakeRas{};
        SetDialUpCallsForTests(FakeRasCalls());
    }
    void TearDown() override {
        UnloadDialUpLibrary();
        SetDialUpCallsForTests(DialUpCalls{});
    }
    ExchangeEnvironment env;
};

TEST_F(DialUpTest, CountsTheConnectionsInAOneEntryBuffer) {
    ASSERT_EQ(LoadDialUpLibrary(), 0);
    const int expected[] = {0, 1, -1};
    for (int n = 0; n < 3; ++n) {
        g_ras.connections = n;
        EXPECT_EQ(CheckDialUpConnection(), expected[n]) << n << " connections";
        EXPECT_EQ(g_ras.firstWord, 412u);
        EXPECT_EQ(g_ras.bytes, 412u);
        EXPECT_EQ(g_ras.countIn, 1u);
    }
    EXPECT_TRUE(env.LogHas("    RAS 连接可用。"));
    EXPECT_TRUE(env.LogHas("    列举 RAS 连接失败！"));
    UnloadDialUpLibrary();
    EXPECT_EQ(g_ras.unloads, 1);
    EXPECT_EQ(CheckDialUpConnection(), -1);
    EXPECT_EQ(g_ras.enumerations, 3);
}

TEST_F(DialUpTest, MissingLibraryOrFunctionMeansNoCheck) {
    g_ras.present = false;
    EXPECT_EQ(LoadDialUpLibrary(), -1);
    EXPECT_TRUE(env.LogFileHas("不能加载 RASAPI32.DLL ！"));
    EXPECT_EQ(CheckDialUpConnection(), -1);
    EXPECT_EQ(g_ras.enumerations, 0);

    g_ras.present = true;
    g_ras.hasStatus = false;
    EXPECT_EQ(LoadDialUpLibrary(), -1);
    EXPECT_EQ(g_ras.unloads, 1);
    EXPECT_TRUE(env.LogFileHas("RASAPI32.DLL 已卸载。"));
    EXPECT_EQ(CheckDialUpConnection(), -1);
    EXPECT_EQ(g_ras.enumerations, 0);
}

TEST(SystemDialUp, TheSystemsOwnLibrary) {
    ExchangeEnvironment env;
#ifdef _WIN32
    // Wine's RAS knows no connections.
    ASSERT_EQ(LoadDialUpLibrary(), 0);
    EXPECT_GE(CheckDialUpConnection(), 0);
#else
    EXPECT_EQ(LoadDialUpLibrary(), -1);
    EXPECT_EQ(CheckDialUpConnection(), -1);
#endif
    UnloadDialUpLibrary();
}

}  // namespace
