// The desktop start-up and shutdown over a registry of their own, with the
// desktop host fake's main window and message loop.
#include "core/front_end.h"
#include "app/program_main.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/pass_state.h"
#include "core/text_format.h"
#include "os/desktop_host.h"
#include "os/registry.h"
#include "core/event_log.h"
#include "resources/resource.h"
#include "core/records.h"
#include "os_fake/desktop_host_fake.h"
#include "os_fake/fake_log.h"
#include "support/scratch_registry.h"
#include "ui/about_window.h"
#include "ui/accounts_window.h"
#include "ui/main_window.h"
#include "ui/memory_dialog.h"
#include "ui/tray.h"

namespace {
constexpr char kProductKey[] = "Software\\Quillon Inc\\Skyvane";

OsRegKey CreateProductKey(const std::string& sub = "") {
    OsRegKey key = nullptr;
    EXPECT_EQ(OsRegCreateKey(OsRegLocalMachine(), sub.empty() ? kProductKey : std::string(kProductKey) + "\\" + sub,
                             key),
              OsRegOk);
    return key;
}

// Whatever is stored under StartDisabled, removed again afterwards.
class StartDisabledValue {
public:
    StartDisabledValue(uint32_t type, const std::string& data) : key_(CreateProductKey()) {
        EXPECT_EQ(OsRegSetValue(key_.Get(), "StartDisabled", type, data.data(), static_cast<uint32_t>(data.size())),
                  OsRegOk);
    }
    ~StartDisabledValue() { OsRegDeleteValue(key_.Get(), "StartDisabled"); }

private:
    OsRegKeyHandle key_;
};

std::string Dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

void StoreNumber(const std::string& sub, const char* name, uint32_t value) {
    OsRegKeyHandle key(CreateProductKey(sub));
    EXPECT_EQ(OsRegSetValue(key.Get(), name, OsRegTypeNumber, &value, sizeof value), OsRegOk);
}

// -1: none stored.
int64_t StoredNumber(const char* name) {
    OsRegKeyHandle key(CreateProductKey());
    uint32_t type = 0, value = 0, size = sizeof value;
    if (OsRegQueryValue(key.Get(), name, &type, &value, &size) != OsRegOk || type != OsRegTypeNumber) return -1;
    return value;
}

// A check interval other than the default, stored before a start and set in
// memory while the client runs, to tell the settings' load and save apart.
constexpr int32_t kStoredInterval = 1800000;
constexpr int32_t kChangedInterval = 3600000;

// Seen by the message loop (of the desktop host fake) when it starts.
struct AtTheLoop {
    bool ran = false;
    int32_t interval = 0;
    int32_t accountsWindows = -1;
    int32_t splashes = -1;
    bool splashOpen = true;
};
AtTheLoop g_atLoop;
MemoryFrontEnd* g_screen = nullptr;

void LoopStarts() {
    g_atLoop.ran = true;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        g_atLoop.interval = Prefs.SleepTime;
        Prefs.SleepTime = kChangedInterval;
    }
    if (g_screen) {
        g_atLoop.accountsWindows = g_screen->Created(IDD_ACCOUNTS);
        g_atLoop.splashes = g_screen->Created(IDD_SPLASH);
        g_atLoop.splashOpen = g_screen->Window(IDD_SPLASH) != nullptr;
    }
}

// Each log line as it is kept, with the check interval on disk at that moment.
class LogWatch : public FrontEnd {
public:
    void LogChanged() override {
        lines.push_back(LogLines().back());
        stored.push_back(StoredNumber("SleepTime"));
    }
    std::vector<std::string> lines;
    std::vector<int64_t> stored;
};

class ProgramMainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scratch_ = new ScratchRegistry; }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }

    void SetUp() override {
        ResetFakeDesktop();
        ClearFakeOsLines();
        g_atLoop = AtTheLoop{};
        SetFakeMessageLoopBody(LoopStarts);
        ResetPassFlags();
        ResetTrayForTests();
        ResetEventLogForTests();
        StoreNumber("", "SleepTime", kStoredInterval);
        StoreNumber("Accounts", "Count", 0);
    }
    void TearDown() override {
        g_screen = nullptr;
        ResetFakeDesktop();
        InstallFrontEnd(nullptr);
        ResetPassFlags();
    }

    // Later starts of a process pass a previous instance, as Windows does.
    static void Start() { DesktopStartup(nullptr, reinterpret_cast<void*>(1)); }

    static ScratchRegistry* scratch_;
};
ScratchRegistry* ProgramMainTest::scratch_ = nullptr;

TEST_F(ProgramMainTest, StartDisabledIsTheFirstByteOfTheStoredData) {
    struct Row {
        uint32_t type;
        std::string data;
        int expected;
    } rows[] = {
        {OsRegTypeNumber, Dword(1), 1},
        {OsRegTypeNumber, Dword(257), 1},  // first byte 1 on a little-endian word
        {OsRegTypeNumber, Dword(0), 0},
        {OsRegTypeNumber, Dword(2), 0},
        {OsRegTypeNumber, Dword(256), 0},
        {OsRegTypeBinary, std::string("\x01\x07", 2), 1},
        {OsRegTypeText, "1", 0},  // the character '1' is byte 0x31
        {OsRegTypeBinary, std::string(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << row.type << " size " << row.data.size());
        StartDisabledValue value(row.type, row.data);
        EXPECT_EQ(ReadStartDisabled(), row.expected);
    }
}

TEST_F(ProgramMainTest, StoredStartDisabledStartsTheClientDisabled) {
    StartDisabledValue value(OsRegTypeNumber, Dword(1));
    Start();
    EXPECT_EQ(Disabled, 1);
    EXPECT_EQ(ToggleLabelId, IDS_MENU_ENABLE);
}

TEST_F(ProgramMainTest, OtherStoredValuesLeaveTheClientAsTheSettingsLoadLeftIt) {
    StartDisabledValue value(OsRegTypeNumber, Dword(2));
    Start();
    EXPECT_EQ(Disabled, 0);
}

TEST_F(ProgramMainTest, NoAccountOpensTheAccountsWindowOnceTheLoopRuns) {
    for (uint32_t accounts : {0u, 1u}) {
        SCOPED_TRACE(accounts);
        ScopedMemoryFrontEnd screen;
        g_screen = &*screen;
        StoreNumber("Accounts", "Count", accounts);
        ClearFakeOsLines();
        g_atLoop = AtTheLoop{};
        Start();
        // The settings were loaded before the loop, which then handled the
        // posted command; the shutdown saved what changed meanwhile.
        EXPECT_TRUE(g_atLoop.ran);
        EXPECT_EQ(g_atLoop.interval, kStoredInterval);
        EXPECT_EQ(g_atLoop.accountsWindows, 0);
        EXPECT_EQ(screen->Created(IDD_ACCOUNTS), accounts == 0 ? 1 : 0);
        std::vector<std::string> posted;
        for (const std::string& line : FakeOsLines())
            if (line.rfind("post", 0) == 0 || line == "loop") posted.push_back(line);
        EXPECT_EQ(posted, accounts == 0 ? (std::vector<std::string>{"post " + std::to_string(IDM_ACCOUNTS), "loop"})
                                        : (std::vector<std::string>{"loop"}));
        EXPECT_EQ(StoredNumber("SleepTime"), kChangedInterval);
        if (AccountsWindow) AccountsWindow->DestroyWindow();
        g_screen = nullptr;
        StoreNumber("", "SleepTime", kStoredInterval);
    }
}

TEST_F(ProgramMainTest, ShutdownSavesBeforeItsLastLineWhichNamesTheProductTwice) {
    LogWatch watch;
    InstallFrontEnd(&watch);
    Start();
    InstallFrontEnd(nullptr);
    ASSERT_GE(watch.lines.size(), 2u);
    // The change made while it ran is on disk by the last line, not before
    // the loop ended.
    EXPECT_EQ(watch.stored.back(), kChangedInterval);
    EXPECT_EQ(watch.stored.front(), kStoredInterval);
    const std::string started = FormatTextId(IDS_STARTED_VERSION, "Skyvane", "2.7.0");
    EXPECT_NE(watch.lines.front().find(": " + started), std::string::npos) << watch.lines.front();
    const std::string last = watch.lines.back();
    const std::string closing = ": Skyvane " + FormatTextId(IDS_TERMINATED, "Skyvane");
    ASSERT_GE(last.size(), closing.size());
    EXPECT_EQ(last.substr(last.size() - closing.size()), closing) << last;
}

TEST_F(ProgramMainTest, ASecondStartSignalsTheRunningInstanceAndEnds) {
    SetFakeRunningInstance(true);
    Start();
    // Nothing of the second start ran; the running instance got the log command.
    EXPECT_EQ(FakeOsLines(), (std::vector<std::string>{"post-to-instance 40012"}));
    EXPECT_FALSE(g_atLoop.ran);
    EXPECT_TRUE(DesktopStartupFoundRunningInstance());
    EXPECT_EQ(DesktopStartupFailure(), 0);
}

TEST_F(ProgramMainTest, TheSplashIsShownBeforeTheStartAndGoneWhenItRuns) {
    ScopedMemoryFrontEnd screen;
    g_screen = &*screen;
    RunDesktop(nullptr, reinterpret_cast<void*>(1));
    EXPECT_EQ(g_atLoop.splashes, 1);
    EXPECT_FALSE(g_atLoop.splashOpen);
    EXPECT_EQ(SplashWindow, nullptr);
    // (no account: the start opened the accounts window too)
    if (AccountsWindow) AccountsWindow->DestroyWindow();
}

TEST(ServiceCapableOs, OnlyTheNtPlatformFromVersion5On) {
    struct Row {
        uint32_t platform, major;
        int expected;
    } rows[] = {
        {2, 5, 1}, {2, 6, 1}, {2, 10, 1},  // Windows 2000 and later
        {2, 4, 0}, {2, 3, 0},              // Windows NT 4 and older
        {1, 4, 0}, {1, 5, 0},              // the Windows 95 family
        {0, 3, 0},                         // Win32s
    };
    for (const Row& row : rows) {
        OsVersionRecord record{row.platform, row.major, 0};
        EXPECT_EQ(ServiceCapableVersion(&record), row.expected) << row.platform << " " << row.major;
    }
    EXPECT_EQ(ServiceCapableVersion(nullptr), -1);
    EXPECT_GE(IsServiceCapableOs(), 0);  // this system's record can be read
}
}  // namespace
