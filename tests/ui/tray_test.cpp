// The tray icon record, the tray-state table, enabling and disabling, and the
// pop-up menu's item states.
#include <cstddef>
#include <cstring>

#include "os_fake/tray_shell_fake.h"
#include "resources/resource.h"
#include "ui_fixture.h"

namespace {
using TrayTest = UiFixture;

// Checks the tray logic by comparing the fakes' event log with expected lines. A test sets the
// shared globals Disabled, FailureShown and FlashIcon, clears the log, calls a tray function and
// compares; Notify builds the expected line for one shell call, where operation 0 adds the icon, 1
// modifies it and 2 deletes it. The menu tests also depend on ToggleLabelId, which SetTrayState
// sets and ShowTrayMenu shows.
std::string Notify(int op, int icon, const std::string& tip) {
    return "notify " + std::to_string(op) + " icon=" + std::to_string(icon) + " tip=" + tip;
}

TEST_F(TrayTest, RecordIsTheFirstVersionLayoutWithTheTipCutTo63Bytes) {
    // Handles are 32 bits wide in this layout: five 4-byte fields put hIcon at 20 and szTip at 24,
    // and 64 bytes of tip make the 88 expected in cbSize.
    static_assert(offsetof(OsNotifyIconRecord, hIcon) == 20 && offsetof(OsNotifyIconRecord, szTip) == 24);
    std::string longTip(80, 'x');
    OsNotifyIconRecord r = MakeTrayIconRecord(kWindow, 125, longTip.c_str());
    EXPECT_EQ(r.cbSize, 88u);
    EXPECT_EQ(r.hWnd, kWindow);
    EXPECT_EQ(r.uID, 1u);
    // 7 is the message, icon and tip flags together (1 + 2 + 4), so the shell reads all three
    // fields.
    EXPECT_EQ(r.uFlags, 7u);
    EXPECT_EQ(r.uCallbackMessage, 1025u);
    EXPECT_EQ(r.hIcon, 125u);
    EXPECT_EQ(std::string(r.szTip), std::string(63, 'x'));
    EXPECT_EQ(r.szTip[63], '\0');

    OsNotifyIconRecord empty = MakeTrayIconRecord(kWindow, 0, nullptr);
    EXPECT_EQ(empty.szTip[0], '\0');
}

TEST_F(TrayTest, RequestDestroysTheGivenIconAfterTheCall) {
    TrayIconRequest(kWindow, OsNimModify, 124, "tip");
    TrayIconRequest(kWindow, OsNimDelete, 0, nullptr);
    // The icon must outlive the shell call that uses it, so its destruction is logged after the
    // notify. The delete passes icon 0, and no destroy line follows it.
    EXPECT_EQ(Events(), (std::vector<std::string>{Notify(1, 124, "tip"), "destroy-icon 124", Notify(2, 0, "")}));
}

// The first five fields are what the test sets or passes, the last three what it expects.
struct StateRow {
    int disabled, failureShown, flashIcon;
    TrayState state;
    const char* tooltip;
    int icon;
    int tooltipId;  // used when tooltip is null
    int toggle;
};

TEST_F(TrayTest, StateTable) {
    // TrayDefault follows Disabled: 0 gives icon 124 and text 103 like TrayEnabled, 1 gives 128
    // and 105 like TrayDisabled. TrayFailed shows whatever FlashIcon holds. A given tooltip
    // replaces the text but not the icon. The label depends on Disabled alone, 107 for 0 and 106
    // for 1, whatever the state.
    const StateRow rows[] = {
        {0, 0, 0, TrayDisabled, nullptr, 128, 105, 107},
        {1, 0, 0, TrayDisabled, nullptr, 128, 105, 106},
        {0, 0, 0, TrayEnabled, nullptr, 124, 103, 107},
        {0, 0, 0, TrayDefault, nullptr, 124, 103, 107},
        {1, 0, 0, TrayDefault, nullptr, 128, 105, 106},
        {0, 0, 0, TrayConnecting, nullptr, 125, 109, 107},
        {0, 1, 124, TrayFailed, nullptr, 124, 108, 107},
        {1, 1, 126, TrayFailed, nullptr, 126, 108, 106},
        {0, 0, 0, TrayDefault, "成功更新", 124, 0, 107},
        {0, 0, 0, TrayDisabled, "没有连接", 128, 0, 107},
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << row.state << " disabled " << row.disabled);
        Disabled = row.disabled;
        FailureShown = row.failureShown;
        FlashIcon = row.flashIcon;
        // 0 is neither label, so a value left by the previous row cannot pass for a fresh one.
        ToggleLabelId = 0;
        ClearEvents();
        SetTrayState(kWindow, row.state, row.tooltip);
        std::string tip = row.tooltip ? row.tooltip : Text(row.tooltipId);
        EXPECT_EQ(Only({"notify"}), (std::vector<std::string>{Notify(1, row.icon, tip)}));
        EXPECT_EQ(ToggleLabelId, row.toggle);
    }
}

TEST_F(TrayTest, IconThatCannotBeLoadedLeavesTheTrayButUpdatesTheLabel) {
    Disabled = 1;
    ToggleLabelId = 107;
    // Icon 0 cannot be loaded, so no shell call is made, yet the label still moves from 107 to 106
    // because Disabled is 1.
    SetTrayState(kWindow, TrayFailed, nullptr);  // FlashIcon still 0
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(ToggleLabelId, 106);
}

TEST_F(TrayTest, LongTooltipIsShownCut) {
    std::string tip(70, 'a');
    SetTrayState(kWindow, TrayEnabled, tip.c_str());
    EXPECT_EQ(Only({"notify"}), (std::vector<std::string>{Notify(1, 124, std::string(63, 'a'))}));
}

TEST_F(TrayTest, SetDisabledModes) {
    // Mode 1 disables and 0 enables; 7 turns a disabled state into an enabled one, and -1 keeps
    // the state and only redraws. The last two rows start with a failure shown: enabled it keeps
    // the flash icon 126, disabled it gets 128.
    struct Row {
        int before, failureShown, mode, after, icon;
    } rows[] = {
        {0, 0, 1, 1, 128}, {1, 0, 0, 0, 124}, {1, 0, 7, 0, 124}, {1, 0, -1, 1, 128},
        {0, 0, -1, 0, 124}, {0, 1, 0, 0, 126}, {0, 1, 1, 1, 128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode << " before " << row.before);
        Disabled = row.before;
        FailureShown = row.failureShown;
        FlashIcon = 126;
        ClearEvents();
        SetDisabled(kWindow, row.mode);
        EXPECT_EQ(Disabled, row.after);
        auto notes = Only({"notify"});
        ASSERT_EQ(notes.size(), 1u);
        // A starts-with test that leaves the tooltip open. The space after the number keeps 124
        // from matching a longer number such as 1240.
        EXPECT_EQ(notes[0].rfind("notify 1 icon=" + std::to_string(row.icon) + " ", 0), 0u) << notes[0];
    }
}

TEST_F(TrayTest, AddShowsTheCurrentStateAndRefreshFollowsShowTrayIcon) {
    Disabled = 1;
    RefreshTrayIcon(kWindow);
    // The icon is added blank, with icon 0 and no tip, and a modify then gives it the current
    // state, here 128 for Disabled 1.
    EXPECT_EQ(Only({"notify"}), (std::vector<std::string>{Notify(0, 0, ""), Notify(1, 128, Text(105))}));
    ClearEvents();
    Prefs.ShowTrayIcon = 0;
    RefreshTrayIcon(kWindow);
    EXPECT_EQ(Only({"notify"}), (std::vector<std::string>{Notify(2, 0, "")}));
}

TEST_F(TrayTest, MenuStatesAreSetOnAFreshMenuEachTime) {
    struct Row {
        int disabled, failureShown;
        const char* autoUpdate;
        const char* toggleText;
    } rows[] = {
        {0, 0, "0", "禁用"},
        {0, 1, "1", "禁用"},
        {1, 0, "0", "启用"},
        {1, 1, "1", "启用"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "disabled " << row.disabled << " failure " << row.failureShown);
        Disabled = row.disabled;
        FailureShown = row.failureShown;
        FlashIcon = 124;
        // Needed before the menu is shown: the menu's text comes from the label, which setting
        // Disabled alone does not change.
        SetTrayState(kWindow, TrayDefault, nullptr);  // sets the label
        ClearEvents();
        ShowTrayMenu(kWindow);
        // The whole log is compared, so order counts: item states are set between loading and
        // tracking, and the menu is destroyed last. Item 40009 follows FailureShown, the text of
        // 40006 follows Disabled.
        EXPECT_EQ(Events(), (std::vector<std::string>{
                                "menu-load 106", "menu-default 40012",
                                std::string("menu-enable 40009 ") + row.autoUpdate,
                                std::string("menu-text 40006 ") + row.toggleText,
                                "menu-track " + std::to_string(kWindow), "menu-destroy"}));
    }
}

TEST_F(TrayTest, NoConnectionWhileEnabledKeepsTheDisableLabel) {
    SetTrayState(kWindow, TrayDisabled, "没有连接");
    ClearEvents();
    ShowTrayMenu(kWindow);
    EXPECT_EQ(Only({"menu-text"}), (std::vector<std::string>{"menu-text 40006 禁用"}));
}

TEST_F(TrayTest, MenuThatCannotBeLoadedShowsNothing) {
    SetFakeTrayMenuLoads(false);
    ShowTrayMenu(kWindow);
    // With no menu there is nothing to track or to destroy, so the log ends at the load.
    EXPECT_EQ(Events(), (std::vector<std::string>{"menu-load 106"}));
}
// The window still gets the icon's clicks while the menu is tracked: another
// right click then opens no second menu, and once the menu has closed the
// next one opens again.
int g_tracked = 0;
// Runs inside the tracking call, so its click arrives while the menu is open. If that click opened
// a menu, this function would be entered again and recurse without end; with the click ignored,
// each outer click adds exactly 1.
void TrackAndClickAgain(OsMenu, uint32_t) {
    ++g_tracked;
    MainWindowTrayNotify(TrayRightButtonDown);
}

TEST_F(TrayTest, NoSecondMenuWhileOneIsTracked) {
    SetFakeTrayTracking(TrackAndClickAgain);
    g_tracked = 0;
    MainWindowTrayNotify(TrayRightButtonDown);
    EXPECT_EQ(g_tracked, 1);
    MainWindowTrayNotify(TrayRightButtonDown);
    EXPECT_EQ(g_tracked, 2);
}
}  // namespace
