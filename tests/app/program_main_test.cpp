// The desktop start-up and shutdown with the real main window (or its POSIX
// stand-in) and registry; the settings steps and the message loop are fakes.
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
#include "support/scratch_registry.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/memory_dialog.h"
#include "ui/tray.h"

namespace {
constexpr char kProductKey[] = "Software\\Quillon Inc\\Skyvane";

std::vector<std::string> g_events;
size_t g_linesAtSave = 0;

void Record(const std::string& event) { g_events.push_back(event); }

OsRegKey CreateProductKey() {
    OsRegKey key = nullptr;
    EXPECT_EQ(OsRegCreateKey(OsRegLocalMachine(), kProductKey, key), OsRegOk);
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

class ProgramMainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchRegistry;
        // The class is registered once per process; later starts pass a
        // previous instance so they skip that step.
        ASSERT_TRUE(OsDesktopRegisterClass());
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }

    void SetUp() override {
        g_events.clear();
        g_linesAtSave = 0;
        ResetPassFlags();
        ResetTrayForTests();
        ResetEventLogForTests();
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            SetPreferenceDefaults(Prefs);
            Prefs.AccountCount = 1;
        }
        DesktopStartupCalls calls;
        calls.InitSettings = [] { Record("init"); };
        calls.SaveSettings = [] {
            g_linesAtSave = LogLines().size();
            Record("save");
        };
        // Whatever start-up posted is handled, then the exit command ends the loop.
        calls.RunMessageLoop = [] {
            Record("loop");
            OsDesktopPostCommand(IDM_EXIT);
            OsDesktopRunMessageLoop();
        };
        SetDesktopStartupCallsForTests(calls);
        DesktopWindowHooks windows;
        windows.ShowAccounts = [] { Record("accounts"); };
        windows.OpenLog = [](bool) { Record("log-window"); };
        SetDesktopWindowHooks(windows);
    }
    void TearDown() override {
        SetDesktopStartupCallsForTests(DesktopStartupCalls{});
        SetDesktopWindowHooks(DesktopWindowHooks{});
        InstallFrontEnd(nullptr);
        ResetPassFlags();
    }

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

TEST_F(ProgramMainTest, NoAccountOpensTheAccountsWindow) {
    Prefs.AccountCount = 0;
    Start();
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "loop", "accounts", "save"}));
    g_events.clear();
    Prefs.AccountCount = 1;
    Start();
    EXPECT_EQ(g_events, (std::vector<std::string>{"init", "loop", "save"}));
}

TEST_F(ProgramMainTest, ShutdownSavesBeforeItsLastLineWhichNamesTheProductTwice) {
    Start();
    std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(g_linesAtSave, lines.size() - 1);
    const std::string started = FormatTextId(IDS_STARTED_VERSION, "Skyvane", "2.7.0");
    EXPECT_NE(lines.front().find(": " + started), std::string::npos) << lines.front();
    const std::string last = lines.back();
    const std::string closing = ": Skyvane " + FormatTextId(IDS_TERMINATED, "Skyvane");
    ASSERT_GE(last.size(), closing.size());
    EXPECT_EQ(last.substr(last.size() - closing.size()), closing) << last;
}

TEST_F(ProgramMainTest, ASecondStartSignalsTheRunningInstanceAndEnds) {
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    OsDesktopHandlers handlers;
    handlers.Command = [](int32_t id) {
        Record("command " + std::to_string(id));
        OsDesktopPostQuit();
    };
    // Ends the wait should the command never come.
    handlers.Timer = [](int32_t) {
        Record("timeout");
        OsDesktopPostQuit();
    };
    OsDesktopSetHandlers(handlers);
    Start();
    // Nothing of the second start ran; the running instance got the log command.
    EXPECT_TRUE(g_events.empty());
    OsDesktopArmTimer(9, 5000);
    OsDesktopRunMessageLoop();
    OsDesktopStopTimer(9);
    OsDesktopDestroyMainWindow();
    EXPECT_EQ(g_events, (std::vector<std::string>{"command 40012"}));
}

TEST_F(ProgramMainTest, TheSplashIsShownBeforeTheStartAndGoneWhenItRuns) {
    ScopedMemoryFrontEnd screen;
    static MemoryFrontEnd* seen;
    seen = &*screen;
    DesktopStartupCalls calls;
    calls.InitSettings = [] {
        Record(std::string("init splash=") + std::to_string(seen->Created(IDD_SPLASH)) +
               (seen->Window(IDD_SPLASH) ? " open" : " gone"));
    };
    calls.SaveSettings = [] {};
    calls.RunMessageLoop = [] {};
    SetDesktopStartupCallsForTests(calls);
    RunDesktop(nullptr, reinterpret_cast<void*>(1));
    EXPECT_EQ(g_events, std::vector<std::string>{"init splash=1 gone"});
    EXPECT_EQ(SplashWindow, nullptr);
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
