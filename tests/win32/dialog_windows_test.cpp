// The windows over real dialogs: the templates as data match the resources,
// the log window's rows are red or black on screen, scrolling and hiding by
// real messages, one about window, the splash position.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/event_log.h"
#include "resources/resource.h"
#include "ui/desktop_front_end.h"
#include "ui/about_window.h"
#include "ui/dialog_templates.h"
#include "ui/log_window.h"
#include "core/records.h"
#include "os/win32/main_window.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/scratch_registry.h"
#include "ui/properties_window.h"
#include "ui/win32/win32_dialogs.h"

namespace {
// Drains the calling thread's queue and returns as soon as it is empty, so a test handles what has
// been posted so far without blocking.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The active dialog gets first refusal, which is what turns Escape into IDCANCEL.
        // IsDialogMessageA translates and dispatches whatever it accepts, so an accepted message
        // must not be dispatched a second time.
        if (ActiveDialog && IsDialogMessageA(ActiveDialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// TRUE for WM_INITDIALOG accepts the default focus, and FALSE for the rest leaves the default
// handling. No program code touches the controls, so they stay as the resource made them.
INT_PTR CALLBACK Inert(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Several kinds share one window class and differ only in style bits, so the class check alone
// cannot tell a check box from a push button.
const char* ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultButton:
        case ControlKind::CheckBox:
        case ControlKind::GroupBox: return "Button";
        case ControlKind::Edit: return "Edit";
        case ControlKind::Label:
        case ControlKind::Picture:
        case ControlKind::Icon: return "Static";
        case ControlKind::ListBox: return "ListBox";
        case ControlKind::ComboBox: return "ComboBox";
        case ControlKind::ScrollBar: return "ScrollBar";
    }
    // Reached only for a value outside the enum. No window class has an empty name, so the
    // comparison then fails.
    return "";
}

struct ChildList {
    std::vector<HWND> children;
};
// TRUE keeps the enumeration going. EnumChildWindows also descends into grandchildren, so a
// control with a child window of its own would add an entry and upset the count and the index
// pairing in the test.
BOOL CALLBACK Collect(HWND child, LPARAM list) {
    reinterpret_cast<ChildList*>(list)->children.push_back(child);
    return TRUE;
}

TEST(DialogTemplates, TheDataSaysWhatTheResourcesSay) {
    size_t count = 0;
    const DialogTemplate* const* all = AllDialogTemplates(count);
    // A template added to or removed from the table needs this number changed too.
    ASSERT_EQ(count, 5u);
    for (size_t d = 0; d < count; ++d) {
        const DialogTemplate& t = *all[d];
        SCOPED_TRACE(t.Id);
        HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(t.Id), nullptr, Inert, 0);
        ASSERT_NE(window, nullptr);
        char caption[128] = "";
        GetWindowTextA(window, caption, sizeof caption);
        EXPECT_STREQ(caption, t.Caption);
        ChildList list;
        EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&list));
        // Fatal on purpose: the loop below indexes the children by the template's control count
        // and would run past the vector if they differed.
        ASSERT_EQ(list.children.size(), t.ControlCount);
        // Children come in template order.
        for (size_t i = 0; i < t.ControlCount; ++i) {
            const ControlTemplate& c = t.Controls[i];
            HWND child = list.children[i];
            SCOPED_TRACE(::testing::Message() << "control " << i << " id " << c.Id);
            // Controls with id -1 have no id of their own to look up, so position in the list
            // alone pairs them with their template.
            if (c.Id != -1) {
                EXPECT_EQ(GetDlgCtrlID(child), c.Id);
            }
            char name[32] = "";
            GetClassNameA(child, name, sizeof name);
            EXPECT_EQ(lstrcmpiA(name, ClassOf(c.Kind)), 0) << name;
            // Reads the control's own WS_VISIBLE bit. IsWindowVisible would also depend on the
            // parent and report every control of a hidden dialog as hidden.
            LONG style = GetWindowLongA(child, GWL_STYLE);
            EXPECT_EQ((style & WS_VISIBLE) == 0, (c.Style & ControlHidden) != 0);
            EXPECT_EQ((style & WS_DISABLED) != 0, (c.Style & ControlDisabled) != 0);
            // The ES_ bits mean something only for edit controls; other classes use the same bit
            // values for other styles.
            if (c.Kind == ControlKind::Edit) {
                EXPECT_EQ((style & ES_PASSWORD) != 0, (c.Style & ControlPassword) != 0);
                EXPECT_EQ((style & ES_NUMBER) != 0, (c.Style & ControlDigitsOnly) != 0);
            }
            if (c.Kind == ControlKind::Label || c.Kind == ControlKind::PushButton ||
                c.Kind == ControlKind::DefaultButton || c.Kind == ControlKind::GroupBox) {
                char text[128] = "";
                GetWindowTextA(child, text, sizeof text);
                EXPECT_STREQ(text, c.Text);
            }
            // Pictures size themselves to their bitmap; the others sit where the template says.
            if (c.Kind == ControlKind::Picture || c.Kind == ControlKind::Icon || c.Kind == ControlKind::ComboBox)
                continue;
            // Mapped as the dialog manager does: position and size each on their own.
            RECT expected{c.X, c.Y, c.Width, c.Height};
            // Width and height go in as right and bottom so that each is rounded alone. With a
            // horizontal base unit of 6, X 3 and Width 3 both become 5 pixels, so the right edge
            // is 10; mapping the edge 6 directly would give 9.
            MapDialogRect(window, &expected);
            expected.right += expected.left;
            expected.bottom += expected.top;
            RECT actual;
            GetWindowRect(child, &actual);
            // The rectangle is passed as two points, from screen coordinates to the dialog's
            // client area, where the template's coordinates start.
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&actual), 2);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
            EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);
        }
        DestroyWindow(window);
    }
}

// Each test starts with an empty log, no log window and both front ends installed. The windows and
// the log are process-wide, so whatever a test leaves open would leak into the next one without
// the resets at both ends.
class RealWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEventLogForTests();
        ResetLogWindowForTests();
        VerboseLogging = false;
        SetDialogFrontEnd(&frontEnd_);
        InstallFrontEnd(&desktop_);
    }
    // The order matters: windows go first, then Pump handles the messages they left behind, and
    // only then are the front ends taken out. Both front ends are members of the fixture, so the
    // installed pointers must be replaced before it dies.
    void TearDown() override {
        ResetLogWindowForTests();
        // Null when the test has closed the window itself or never opened it.
        if (AboutWindow) AboutWindow->DestroyWindow();
        DestroySplashWindow();
        Pump();
        InstallFrontEnd(nullptr);
        SetDialogFrontEnd(nullptr);
        ResetEventLogForTests();
    }
    static HWND LogHandle() { return DialogWindowHandle(LogWindow()); }
    Win32FrontEnd frontEnd_;
    DesktopFrontEnd desktop_;
};

// Counts the pure red and the dark pixels of one painted row.
struct RowPixels {
    int red = 0;
    int dark = 0;
};
// Reads the window's pixels from the screen, so the row must be visible and already painted. Row 2
// covers y from 2 * LogRowHeight up to, but not including, 3 * LogRowHeight.
RowPixels ReadRow(HWND window, int row) {
    RowPixels out;
    HDC dc = GetDC(window);
    for (int y = row * LogRowHeight; y < (row + 1) * LogRowHeight; ++y)
        for (int x = 1; x < 400; x += 1) {
            COLORREF c = GetPixel(dc, x, y);
            // GetPixel returns this for a point outside the clipping region, which says nothing
            // about the row.
            if (c == CLR_INVALID) continue;
            // The limits leave out blended edge pixels: (255, 0, 0) is red and (0, 0, 0) is dark,
            // while (255, 128, 128) and the white background count as neither.
            if (GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60) ++out.red;
            if (GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60) ++out.dark;
        }
    ReleaseDC(window, dc);
    return out;
}

TEST_F(RealWindows, AMarkedRowIsRedOnTheScreenAndTheOthersBlack) {
    LogEvent(1, "first line, black");
    // The mark holds for one event only: the third line is logged without resetting it and must
    // come out black.
    LogMarkNext = true;
    LogEvent(1, "second line, a failure drawn in red");
    LogEvent(1, "third line, black again");
    HWND window = LogHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    OpenLogWindow(true);
    Pump();
    // Paints at once whatever is still invalid; ReadRow would otherwise see an old picture.
    UpdateWindow(window);
    ASSERT_TRUE(IsWindowVisible(window));
    RowPixels first = ReadRow(window, 0);
    RowPixels marked = ReadRow(window, 1);
    RowPixels third = ReadRow(window, 2);
    // Only rows 0 to 2 hold text, so this one shows that the background itself counts as neither
    // red nor dark.
    RowPixels empty = ReadRow(window, 5);
    EXPECT_GT(marked.red, 20);
    EXPECT_EQ(marked.dark, 0);
    EXPECT_GT(first.dark, 20);
    EXPECT_EQ(first.red, 0);
    EXPECT_GT(third.dark, 20);
    EXPECT_EQ(third.red, 0);
    EXPECT_EQ(empty.red + empty.dark, 0);
}

TEST_F(RealWindows, TheScrollBarAndTheCloseBoxWorkByRealMessages) {
    for (int i = 0; i < 30; ++i) LogEvent(1, "line");
    OpenLogWindow(true);
    Pump();
    HWND window = LogHandle();
    HWND bar = GetDlgItem(window, IDC_LOG_SCROLL);
    ASSERT_NE(bar, nullptr);
    UpdateWindow(window);
    EXPECT_TRUE(GetWindowLongA(bar, GWL_STYLE) & WS_VISIBLE);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &info));
    // Thirty lines are numbered 0 to 29. With 18 on a page, the last possible top line is 29 - 18
    // + 1 = 12, where the page-downs below must stop.
    EXPECT_EQ(info.nMax, 29);
    EXPECT_EQ(info.nPage, 18u);
    // The bar's handle goes in lParam, as a scroll bar control reports to its parent.
    for (int i = 0; i < 4; ++i) SendMessageA(window, WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(LogTopLine(), 12);
    SendMessageA(window, WM_VSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(LogTopLine(), 11);
    Pump();
    UpdateWindow(window);
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &info));
    EXPECT_EQ(info.nPos, 11);

    // The close box: hidden, not destroyed; it comes back where it was.
    SendMessageA(window, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    // An OK that reaches the already hidden window must not destroy it or lose its scroll
    // position, as the checks after reopening show.
    SendMessageA(window, WM_COMMAND, IDOK, 0);
    OpenLogWindow(true);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(LogHandle(), window);
    EXPECT_EQ(LogTopLine(), 11);
}

TEST_F(RealWindows, TheActiveWindowTakesTheDialogKeys) {
    LogEvent(1, "line");
    OpenLogWindow(true);
    HWND window = LogHandle();
    // Sent directly, so the result does not depend on whether the system lets the test take the
    // foreground.
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(ActiveDialog, window);
    // Escape through the message loop's dialog routing hides the window.
    PostMessageA(GetDlgItem(window, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    // The key has to be posted, since only queued messages pass through Pump. ActiveDialog must
    // still be the log window here, or Escape would go to the OK button as a plain key.
    Pump();
    EXPECT_FALSE(IsWindowVisible(window));
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(ActiveDialog, nullptr);
}

TEST_F(RealWindows, OneAboutWindowWithTheProductText) {
    ShowAboutWindow();
    ShowAboutWindow();
    Pump();
    HWND about = DialogWindowHandle(AboutWindow);
    ASSERT_NE(about, nullptr);
    int found = 0;
    // Walks on from each match to the next top-level window with the same caption, so a second
    // window from the repeated call would be counted.
    for (HWND w = FindWindowA(nullptr, "关于 Skyvane"); w; w = FindWindowExA(nullptr, w, nullptr, "关于 Skyvane")) ++found;
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(IsWindowVisible(about));
    char text[128] = "";
    GetDlgItemTextA(about, IDC_ABOUT_PRODUCT, text, sizeof text);
    EXPECT_STREQ(text, "Skyvane动态DNS更新器 版本号: 2.7.0");
    // Cancel destroys this window and clears the pointer, unlike the log window, which is only
    // hidden. The next call therefore has to build a new one.
    SendMessageA(about, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(about));
    EXPECT_EQ(AboutWindow, nullptr);
    ShowAboutWindow();
    EXPECT_NE(AboutWindow, nullptr);
}

TEST_F(RealWindows, TheSplashIsCentredOnTheScreen) {
    ShowSplashWindow();
    HWND splash = DialogWindowHandle(SplashWindow);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(IsWindowVisible(splash));
    RECT at;
    GetWindowRect(splash, &at);
    // The corner lies a fixed 240 and 150 pixels from the middle of the screen: on 1920 x 1080
    // that is left 720 and top 390.
    EXPECT_EQ(at.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 240);
    EXPECT_EQ(at.top, GetSystemMetrics(SM_CYSCREEN) / 2 - 150);
    EXPECT_EQ(at.right - at.left, 640);
    EXPECT_EQ(at.bottom - at.top, 410);
    EXPECT_TRUE(GetWindowLongA(splash, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) << "no taskbar button of its own";
    DestroySplashWindow();
    EXPECT_FALSE(IsWindow(splash));
}

// Looks twenty times a second for a visible dialog-class window with this caption, in any process,
// and gives null once the time is up.
HWND WaitForBox(const char* caption, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        HWND box = FindWindowA("#32770", caption);
        if (box && IsWindowVisible(box)) return box;
        Sleep(50);
    }
    return nullptr;
}

// Loads through a store of its own, so the answer is what was really saved and not what Prefs
// holds in memory. The -1 stands for a value that is not there.
int32_t StoredForcedMinutes() {
    RegistryStore disk(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
    int32_t minutes = -1;
    disk.BindNumber("DaysToForcedUpdate", &minutes, -1);
    disk.Load();
    return minutes;
}

// OK with too short a forced interval shows an owner-less box, so the
// window behind it stays live: Cancel, the close box and a second OK
// pressed there must not run while that OK is still under way (they would
// free the window under it), and the OK ends as it would without them.
TEST_F(RealWindows, CancelCloseAndASecondOkBehindTheForcedIntervalBoxWait) {
    ScratchRegistry scratch;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        SetPreferenceDefaults(Prefs);
        Prefs.AccountCount = 0;
        Prefs.AutoStart = 0;
    }
    PreferenceStore.Clear();
    AccountStore.Clear();
    BindPreferences(PreferenceStore);
    BindAccounts(AccountStore, true);
    SaveSettings();
    // Fixes the starting point: the 20 expected at the end can then only come from the OK, not
    // from the defaults.
    ASSERT_EQ(StoredForcedMinutes(), 30);

    ShowPropertiesWindow();
    HWND window = DialogWindowHandle(PropertiesWindow);
    ASSERT_NE(window, nullptr);
    SetDlgItemTextA(window, IDC_PROP_FORCED_INTERVAL, "5");
    std::atomic<bool> sawBox{false}, liveBehindBox{false}, secondBox{false};
    // The OK below blocks the test's thread inside the box, so the user's part needs a second
    // thread. The flags are atomic because both threads touch them.
    std::thread user([&] {
        HWND box = WaitForBox("warning", 20);
        if (!box) return;
        sawBox = true;
        // Posted, not sent, so this thread goes on while the box's own message loop delivers all
        // three to the window behind it.
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(window, WM_CLOSE, 0, 0);
        PostMessageA(window, WM_COMMAND, IDOK, 0);
        // Gives the three messages time to be handled while the box is still up; checking at once
        // would prove nothing.
        Sleep(500);
        liveBehindBox = IsWindow(window) != FALSE;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
        // A second OK that got through would show its own box.
        if (HWND again = WaitForBox("warning", 1)) {
            // The extra box is also dismissed, as the test's thread would otherwise stay blocked
            // in it and the join would never return.
            secondBox = true;
            PostMessageA(again, WM_COMMAND, IDOK, 0);
        }
    });
    // Returns only when the whole OK has run, box included.
    SendMessageA(window, WM_COMMAND, IDOK, 0);
    // Must come before the first fatal check: leaving the test with the thread still joinable
    // would end the process.
    user.join();
    Pump();
    ASSERT_TRUE(sawBox);
    EXPECT_TRUE(liveBehindBox);
    EXPECT_FALSE(secondBox);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PropertiesWindow, nullptr);
    // The typed 5 is below the limit, so the OK raises it to 20 after the warning, and both the
    // registry and Prefs must show that.
    EXPECT_EQ(StoredForcedMinutes(), 20) << "the rest of the OK was lost";
    EXPECT_EQ(Prefs.DaysToForcedUpdate, 20);
    PreferenceStore.Clear();
    AccountStore.Clear();
}
}  // namespace
