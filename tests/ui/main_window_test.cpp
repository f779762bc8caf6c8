// The main window's command, timer and tray-notification tables.
#include "core/event_log.h"
#include "core/load_text.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "engine/pass_gate.h"
#include "engine/worker_threads.h"
#include "os_fake/fake_log.h"
#include "os_fake/worker_thread_fake.h"
#include "resources/resource.h"
#include "ui/about_window.h"
#include "ui/accounts_window.h"
#include "ui/log_window.h"
#include "ui/memory_dialog.h"
#include "ui/properties_window.h"
#include "ui_fixture.h"

namespace {
using Events_t = std::vector<std::string>;

// Called as a pass's thread would start, to look at the flags then.
void (*onPassStart)(PassKind kind) = nullptr;

// Threads are noted instead of started; a pass's turn ends at once, as if
// its thread had run.
bool NoteThread(void (*)(void*), void* argument) {
    // The version check is started without an argument, a pass with a PassThreadStart, so the null
    // test tells the two apart and must come before the cast.
    if (!argument) {
        FakeOsLog("version-thread");
        return true;
    }
    auto* start = static_cast<PassThreadStart*>(argument);
    // The hook runs before the turn ends, so it sees the flags as they stand while the command is
    // still starting its pass.
    if (onPassStart) onPassStart(start->Kind);
    FakeOsLog("pass " + std::to_string(start->Kind));
    // In place of the thread, this function has to end the turn and free the start record. The
    // turn is read from the record, so the delete comes last.
    EndPassTurn(start->Turn);
    delete start;
    return true;
}

// The windows the commands open, as a line of the event list each.
class WindowScreen : public MemoryFrontEnd {
public:
    // The event is noted before the window is made, so it stands ahead of whatever the window's
    // logic does while opening, as in "properties", "stop 1", "stop 3". Other dialogs are created
    // without a note.
    DialogControls* Create(const DialogTemplate& dialog, DialogLogic& logic) override {
        switch (dialog.Id) {
            case IDD_PROPERTIES: FakeOsLog("properties"); break;
            case IDD_ACCOUNTS: FakeOsLog("accounts"); break;
            case IDD_ABOUT: FakeOsLog("about"); break;
            case IDD_LOG: FakeOsLog("log-window"); break;
            default: break;
        }
        return MemoryFrontEnd::Create(dialog, logic);
    }
};

// The window pointers are null while their windows are closed, and CloseWindows passes them on
// unchecked, so null has to be accepted here.
void Close(DialogControls* window) {
    if (window) window->DestroyWindow();
}

class MainWindowTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        onPassStart = nullptr;
        SetFakeThreadStarter(NoteThread);
        previous_ = CurrentDialogFrontEnd();
        SetDialogFrontEnd(&screen_);
    }
    // The windows are closed while screen_ is still the current front end. The previous one is put
    // back before screen_ is destroyed with the fixture, so no pointer to it stays behind.
    void TearDown() override {
        CloseWindows();
        SetDialogFrontEnd(previous_);
        SetFakeThreadStarter(nullptr);
        UiFixture::TearDown();
    }
    static void CloseWindows() {
        Close(PropertiesWindow);
        Close(AccountsWindow);
        Close(AboutWindow);
        ResetLogWindowForTests();
    }

private:
    WindowScreen screen_;
    DialogFrontEnd* previous_ = nullptr;
};

// The effects that leave the main window: timers, threads, boxes, pages,
// windows and the quit request.
Events_t Effects() {
    // Tray icon and menu events are left out of this list; tests that care about them ask for
    // "notify" or the menu names separately.
    return UiFixture::Only({"arm", "stop", "pass", "version-thread", "box", "page", "quit", "log-window",
                            "properties", "accounts", "about"});
}

const char kDisabledBox[] = "box 注意|Skyvane Client 被禁用,不能使用该功能!";
const char kDownload[] = "page 0 http://www.quillon.example/skyvane/download.net";

// The state to set before a command and the effects it must have, in order. An empty list means
// that the command leaves no listed effect.
struct CommandRow {
    int command;
    int disabled, passIdle;
    Events_t effects;
};

// The disable command is a toggle: from 0 it stops all three timers, from 1 it arms timers 1 and
// 3. A forced update starts a pass when none is running, while an offline command starts one
// either way. Both answer with a box while the client is disabled.
TEST_F(MainWindowTest, CommandTable) {
    const std::string support = "page " + std::to_string(kWindow) + " http://www.quillon.example/support/skyvane/";
    const CommandRow rows[] = {
        {IDM_PROPERTIES, 0, 1, {"properties", "stop 1", "stop 3"}},  // the window stops the timers
        {IDM_HELP, 0, 1, {support}},
        {IDM_ABOUT, 0, 1, {"about"}},
        {IDM_EXIT, 0, 1, {"quit"}},
        {IDM_DISABLE, 0, 1, {"stop 1", "stop 3", "stop 2"}},
        {IDM_DISABLE, 1, 1, {"arm 1 1000", "arm 3 2000", "stop 2"}},
        {IDM_UPGRADE, 0, 1, {"stop 1", "stop 3", "pass 1", kDownload}},
        {IDM_ACCOUNTS, 0, 1, {"accounts", "stop 1", "stop 3"}},
        {IDM_AUTO_UPDATE, 0, 1, {"stop 2"}},
        {IDM_LOG, 0, 1, {"log-window"}},
        {IDM_FORCE_UPDATE, 0, 1, {"pass 2"}},
        {IDM_FORCE_UPDATE, 0, 0, {}},
        {IDM_FORCE_UPDATE, 1, 1, {kDisabledBox}},
        {IDM_OFFLINE, 0, 1, {"pass 3"}},
        {IDM_OFFLINE, 0, 0, {"pass 3"}},
        {IDM_OFFLINE, 1, 1, {kDisabledBox}},
        {40001, 0, 1, {}},
        {40010, 0, 1, {}},
    };
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "command " << row.command << " disabled " << row.disabled
                                          << " idle " << row.passIdle);
        // The flags are reset first so that the row's own Disabled and PassIdle stay in force.
        // Events are cleared last, so the comparison sees the command's effects alone.
        ResetPassFlags();
        Disabled = row.disabled;
        PassIdle = row.passIdle;
        ClearEvents();
        MainWindowCommand(row.command);
        EXPECT_EQ(Effects(), row.effects);
        // An open window would be left for the next row; closing it lets each row create its own.
        // The events of closing are wiped by the next row's ClearEvents.
        CloseWindows();
    }
}

TEST_F(MainWindowTest, ForcedUpdateSetsItsFlagsAndARunningPassOnlySeesThem) {
    NotDueCount = 5;
    MainWindowCommand(IDM_FORCE_UPDATE);
    EXPECT_EQ(NotDueCount, 0);
    EXPECT_EQ(NotifyForced, 1);
    EXPECT_EQ(NotifyOncePending, 1);
    // The pass has started: a second command starts nothing more.
    PassIdle = 0;
    // Cleared by hand to show that the second command sets the flag again even though it starts no
    // pass. The events are not cleared between the two commands, so the single "pass 2" covers
    // both.
    NotifyForced = 0;
    MainWindowCommand(IDM_FORCE_UPDATE);
    EXPECT_EQ(NotifyForced, 1);
    EXPECT_EQ(Only({"pass"}), (Events_t{"pass 2"}));
}

// The not-due count is zeroed before the refusal, the three notify flags are not touched.
// IDM_DISABLE then toggles Disabled from 1 to 0, which arms the update timer.
TEST_F(MainWindowTest, RefusedWhileDisabledChangesNothingButTheNotDueCount) {
    Disabled = 1;
    NotDueCount = 3;
    MainWindowCommand(IDM_FORCE_UPDATE);
    MainWindowCommand(IDM_OFFLINE);
    EXPECT_EQ(NotDueCount, 0);
    EXPECT_EQ(NotifyForced, 0);
    EXPECT_EQ(NotifyOncePending, 0);
    EXPECT_EQ(NotifyOffline, 0);
    // Enabling afterwards schedules a pass one second later.
    MainWindowCommand(IDM_DISABLE);
    EXPECT_EQ(Only({"arm 1"}), (Events_t{"arm 1 1000"}));
}

TEST_F(MainWindowTest, OfflineSetsItsFlag) {
    MainWindowCommand(IDM_OFFLINE);
    EXPECT_EQ(NotifyOffline, 1);
}

TEST_F(MainWindowTest, UpgradeIsBusyOnlyWhileItRuns) {
    // The hook is a plain function pointer, so its lambda cannot capture and needs a static
    // variable. The starting value -1 tells a hook that never ran from one that saw 0.
    static int busyAtPass;
    busyAtPass = -1;
    onPassStart = [](PassKind) { busyAtPass = ManualCommandBusy; };
    MainWindowCommand(IDM_UPGRADE);
    EXPECT_EQ(busyAtPass, 1);
    EXPECT_EQ(ManualCommandBusy, 0);
    EXPECT_NE(LogLines().back().find(Text(IDS_MANUAL_UPDATE)), std::string::npos);
}

TEST_F(MainWindowTest, PagesFollowTheMakerWebServerSetting) {
    ASSERT_TRUE(SetEndpoint(EndpointRole::MakerWeb, "127.0.0.1:8080"));
    EXPECT_EQ(DownloadPageUrl(), "http://127.0.0.1:8080/skyvane/download.net");
    EXPECT_EQ(SupportPageUrl(), "http://127.0.0.1:8080/support/skyvane/");
    ResetEndpoints();
    EXPECT_EQ(SupportPageUrl(), "http://www.quillon.example/support/skyvane/");
}

// Disabling shows icon 128 but leaves FailureShown at 1. Enabling finds that flag, arms the flash
// timer at 500 ms and shows icon 124 with the failure text instead of the normal one.
TEST_F(MainWindowTest, EnableAndDisableShowTheStateAndKeepAShownFailure) {
    FailureShown = 1;
    FlashIcon = 124;
    DisableClient();
    EXPECT_EQ(Disabled, 1);
    EXPECT_EQ(ToggleLabelId, 106);
    EXPECT_EQ(FailureShown, 1);
    EXPECT_EQ(Only({"notify"}), (Events_t{"notify 1 icon=128 tip=" + Text(105)}));
    EXPECT_NE(LogLines().back().find(Text(IDS_CLIENT_DISABLED)), std::string::npos);
    ClearEvents();
    // The failure was never acknowledged, so enabling resumes the flashing.
    EnableClient();
    EXPECT_EQ(Disabled, 0);
    EXPECT_EQ(ToggleLabelId, 107);
    EXPECT_EQ(Effects(), (Events_t{"arm 1 1000", "arm 3 2000", "arm 2 500"}));
    EXPECT_EQ(Only({"notify"}), (Events_t{"notify 1 icon=124 tip=" + Text(108)}));
    EXPECT_NE(LogLines().back().find(Text(IDS_CLIENT_ENABLED)), std::string::npos);
}

// Without the version check timer 3 is not armed, and with no failure pending the flash timer is
// stopped rather than armed.
TEST_F(MainWindowTest, EnableWithoutVersionCheckArmsOnlyThePass) {
    Disabled = 1;
    Prefs.VersionCheck = 0;
    EnableClient();
    EXPECT_EQ(Effects(), (Events_t{"arm 1 1000", "stop 2"}));
}

// SleepTime counts for connection 2 alone; 0 and 1 get 30000 ms whatever it says. Timer 3 is set
// to 86400000 ms, one day. Both timers are stopped first, and while disabled that is all that
// happens.
TEST_F(MainWindowTest, ResetTimersUsesTheDefaultIntervalAndNothingWhileDisabled) {
    struct Row {
        int connection, sleepTime, disabled, versionCheck;
        Events_t effects;
    } rows[] = {
        {2, 60000, 0, 1, {"stop 1", "stop 3", "arm 1 60000", "arm 3 86400000"}},
        {0, 60000, 0, 1, {"stop 1", "stop 3", "arm 1 30000", "arm 3 86400000"}},
        {1, 60000, 0, 0, {"stop 1", "stop 3", "arm 1 30000"}},
        {2, 60000, 1, 1, {"stop 1", "stop 3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "connection " << row.connection << " disabled " << row.disabled);
        Prefs.Connection = row.connection;
        Prefs.SleepTime = row.sleepTime;
        Prefs.VersionCheck = row.versionCheck;
        Disabled = row.disabled;
        Prefs.AccountCount = 1;
        ClearEvents();
        // The log is emptied for each row, so a message left by the row before cannot be found by
        // the search below.
        ResetEventLogForTests();
        ResetTimers();
        EXPECT_EQ(Effects(), row.effects);
        // The log says when the update goes, unless none goes.
        std::string seconds = DecimalText(row.connection == 2 ? row.sleepTime / 1000 : 30);
        std::string expected = FormatTextId(IDS_NEXT_UPDATE, seconds.c_str(), "");
        // The search uses the text up to its first bracket; without a bracket, find gives npos and
        // the whole text is used. The seconds are 60000 / 1000 = 60 for connection 2 and 30
        // otherwise.
        expected = expected.substr(0, expected.find('('));
        bool said = false;
        for (const std::string& line : LogLines()) said = said || line.find(expected) != std::string::npos;
        EXPECT_EQ(said, row.disabled == 0);
    }
}

// The failure is cleared in both states, but the command does not enable a disabled client: the
// icon is 128 when disabled and 124 otherwise.
TEST_F(MainWindowTest, ResumeAutoUpdateClearsTheFailure) {
    for (int disabled : {0, 1}) {
        FailureShown = 1;
        Disabled = disabled;
        ClearEvents();
        MainWindowCommand(IDM_AUTO_UPDATE);
        EXPECT_EQ(FailureShown, 0);
        EXPECT_EQ(Only({"stop", "notify"}),
                  (Events_t{"stop 2", disabled ? "notify 1 icon=128 tip=" + Text(105)
                                               : "notify 1 icon=124 tip=" + Text(103)}));
    }
}

// Each timer stops itself before it starts its work. The update timer also adds the tray icon
// again and sets it before its pass starts. The version timer still stops when the check is off,
// but starts no thread.
TEST_F(MainWindowTest, TimerTable) {
    MainWindowTimer(IDT_UPDATE);
    EXPECT_EQ(Only({"notify", "stop", "pass"}),
              (Events_t{"notify 0 icon=0 tip=", "notify 1 icon=124 tip=" + Text(103), "stop 1", "pass 0"}));

    ClearEvents();
    MainWindowTimer(IDT_VERSION);
    EXPECT_EQ(Effects(), (Events_t{"stop 3", "version-thread"}));
    ClearEvents();
    Prefs.VersionCheck = 0;
    MainWindowTimer(IDT_VERSION);
    EXPECT_EQ(Effects(), (Events_t{"stop 3"}));

    ClearEvents();
    MainWindowTimer(99);
    // This looks at the whole event list, not just Effects(): an unknown timer must not even touch
    // the tray.
    EXPECT_TRUE(Events().empty());

    // A timer armed by a pass thread whose request crossed a disable ends at
    // its first expiry and starts nothing.
    Disabled = 1;
    Prefs.VersionCheck = 1;
    for (int id : {IDT_UPDATE, IDT_VERSION}) {
        ClearEvents();
        MainWindowTimer(id);
        EXPECT_EQ(Effects(), (Events_t{"stop " + std::to_string(id)}));
    }
    Disabled = 0;
}

TEST_F(MainWindowTest, FlashTimerAlternatesBetweenTheTwoIcons) {
    FailureShown = 1;
    for (int i = 0; i < 3; ++i) MainWindowTimer(IDT_FLASH);
    const std::string tip = " tip=" + Text(108);
    EXPECT_EQ(Only({"notify"}),
              (Events_t{"notify 1 icon=124" + tip, "notify 1 icon=126" + tip, "notify 1 icon=124" + tip}));
    // 125 is neither of the two icons. It must lead to 124, so a stray value rejoins the
    // alternation at the next tick.
    FlashIcon = 125;
    MainWindowTimer(IDT_FLASH);
    EXPECT_EQ(FlashIcon, 124);
}

// Of these mouse messages, the left double click (515) and the right button down (516) acknowledge
// a failure and stop the flashing. The others leave FailureShown at 1. The menu is tracked for 516
// alone, with or without a failure.
TEST_F(MainWindowTest, TrayNotifications) {
    struct Row {
        uint32_t mouse;
        int failureShown;
        Events_t effects;
        int failureAfter;
    } rows[] = {
        {515, 0, {"log-window"}, 0},
        {516, 0, {}, 0},
        {515, 1, {"log-window", "stop 2"}, 0},
        {516, 1, {"stop 2"}, 0},
        {513, 1, {}, 1},  // single click
        {512, 1, {}, 1},  // mouse move
        {517, 1, {}, 1},  // right button up
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mouse " << row.mouse << " failure " << row.failureShown);
        FailureShown = row.failureShown;
        ClearEvents();
        MainWindowTrayNotify(row.mouse);
        EXPECT_EQ(Effects(), row.effects);
        EXPECT_EQ(FailureShown, row.failureAfter);
        CloseWindows();
        EXPECT_EQ(Only({"menu-track"}).size(), row.mouse == 516 ? 1u : 0u);
    }
}

// The order matters: the menu is tracked first, and the icon returns to 124 and the flash timer
// stops after that.
TEST_F(MainWindowTest, RightClickOnAFailureAcknowledgesItAfterTheMenuCloses) {
    FailureShown = 1;
    FlashIcon = 126;
    MainWindowTrayNotify(TrayRightButtonDown);
    EXPECT_EQ(Only({"menu-enable", "menu-track", "notify", "stop"}),
              (Events_t{"menu-enable 40009 1", "menu-track " + std::to_string(kWindow),
                        "notify 1 icon=124 tip=" + Text(103), "stop 2"}));
}

TEST_F(MainWindowTest, ShellRestartAddsTheIconAgain) {
    MainWindowShellRestarted();
    EXPECT_EQ(Only({"notify"}).front(), "notify 0 icon=0 tip=");
}
}  // namespace
