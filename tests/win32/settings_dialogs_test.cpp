// The program's windows as real dialogs under the dialog font they get:
// the keyboard after a button disabled itself, the character set of the
// drawn texts, pictures that fill their windows, units beside their boxes
// and check boxes that span their drawn labels.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/event_log.h"
#include "core/records.h"
#include "os/win32/main_window.h"
#include "resources/resource.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/scratch_registry.h"
#include "ui/about_window.h"
#include "ui/accounts_window.h"
#include "ui/desktop_front_end.h"
#include "ui/drawn_labels.h"
#include "ui/log_window.h"
#include "ui/properties_window.h"
#include "ui/win32/win32_dialogs.h"

namespace {
void Pump() {
    for (int round = 0; round < 3; ++round) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (ActiveDialog && IsDialogMessageA(ActiveDialog, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);
    }
}

// A key pressed on a control of the active window; the message loop routes
// it through that window, as the program's loop does.
void Key(HWND target, UINT key) {
    if (HWND root = GetAncestor(target, GA_ROOT)) SendMessageA(root, WM_ACTIVATE, WA_ACTIVE, 0);
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    Pump();
}

void Type(HWND dialog, int id, const char* text) {
    HWND edit = GetDlgItem(dialog, id);
    for (const char* p = text; *p; ++p) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 0);
}

void Redraw(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
}

RECT InClient(HWND window, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The client area's pixels in r as the window shows them (children
// included), row by row, as COLORREF values. Read from the window, not the
// screen: other tests' windows may lie over it meanwhile.
std::vector<COLORREF> Pixels(HWND window, const RECT& r) {
    int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<COLORREF> out;
    if (w <= 0 || h <= 0) return out;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDCEx(window, nullptr, DCX_CACHE);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    for (int i = 0; i < w * h; ++i) {
        uint32_t v = static_cast<const uint32_t*>(bits)[i];  // 0x00RRGGBB
        out.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return out;
}

// Pixels of text drawn on the pale pictures (antialiased strokes included).
int InkPixels(HWND window, const RECT& r) {
    int n = 0;
    for (COLORREF c : Pixels(window, r)) n += GetRValue(c) + GetGValue(c) + GetBValue(c) < 450;
    return n;
}

class SettingsDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEventLogForTests();
        ResetLogWindowForTests();
        PreferenceStore.Clear();
        AccountStore.Clear();
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            for (Account& a : AccountTable) a = Account{};
            Prefs = Preferences{};
            Prefs.AccountCount = 0;
            Prefs.AutoStart = 0;
        }
        BindPreferences(PreferenceStore);
        BindAccounts(AccountStore, true);
        SaveSettings();
        SetDialogFrontEnd(&frontEnd_);
        InstallFrontEnd(&desktop_);
    }
    void TearDown() override {
        if (AccountsWindow) AccountsWindow->DestroyWindow();
        if (PropertiesWindow) PropertiesWindow->DestroyWindow();
        if (AboutWindow) AboutWindow->DestroyWindow();
        DestroySplashWindow();
        ResetLogWindowForTests();
        Pump();
        InstallFrontEnd(nullptr);
        SetDialogFrontEnd(nullptr);
        ResetEventLogForTests();
        PreferenceStore.Clear();
        AccountStore.Clear();
    }
    static int32_t Count() {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        return Prefs.AccountCount;
    }
    static HWND OpenAccounts() {
        ShowAccountsWindow();
        HWND w = DialogWindowHandle(AccountsWindow);
        SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
        Pump();
        return w;
    }
    // The form filled in and the focus on 增加, then Space as the user
    // presses it. Another program on the same screen may take the activation
    // meanwhile (the window is then told it is inactive and the focus goes):
    // such a try is made again with another name. The accounts added.
    static int SpaceOnAdd(HWND w, const std::string& user) {
        int added = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
            Type(w, IDC_ACC_USER_NAME, (user + std::to_string(attempt)).c_str());
            Type(w, IDC_ACC_PASSWORD, "pw");
            Type(w, IDC_ACC_HOST_NAME, "home");
            HWND add = GetDlgItem(w, IDC_ACC_ADD);
            EXPECT_TRUE(IsWindowEnabled(add));
            SetFocus(add);
            if (GetFocus() != add) continue;
            Key(add, VK_SPACE);
            ++added;
            EXPECT_FALSE(IsWindowEnabled(add));
            if (ActiveDialog == w) break;
        }
        return added;
    }
    static bool Live(HWND w, HWND control) {
        return control && IsChild(w, control) && IsWindowEnabled(control) && IsWindowVisible(control);
    }

    ScratchRegistry scratch_;
    Win32FrontEnd frontEnd_;
    DesktopFrontEnd desktop_;
};

TEST_F(SettingsDialogs, TheKeyboardWorksOnAfterSpaceOnAddAndEnterTakesATypedAccount) {
    HWND w = OpenAccounts();
    const int stored = SpaceOnAdd(w, "alice");
    EXPECT_EQ(Count(), stored);
    HWND focus = GetFocus();
    ASSERT_TRUE(Live(w, focus)) << "the focus went with the button that disabled itself";
    // Enter presses 确定 (from the list or a field): stored, closed.
    Key(focus, VK_RETURN);
    EXPECT_EQ(AccountsWindow, nullptr);
    EXPECT_FALSE(IsWindow(w));

    w = OpenAccounts();
    EXPECT_EQ(Count(), stored + SpaceOnAdd(w, "bob"));
    focus = GetFocus();
    ASSERT_TRUE(Live(w, focus));
    Key(focus, VK_TAB);
    HWND next = GetFocus();
    EXPECT_NE(next, focus);
    EXPECT_TRUE(Live(w, next));
    Key(next, VK_ESCAPE);
    EXPECT_EQ(AccountsWindow, nullptr);
    // Escape is Cancel: what this window added went, the stored ones stay.
    EXPECT_EQ(Count(), stored);

    // A new user's way: the form typed in and Enter, without 增加.
    w = OpenAccounts();
    Type(w, IDC_ACC_USER_NAME, "carol");
    Type(w, IDC_ACC_PASSWORD, "pw");
    Type(w, IDC_ACC_HOST_NAME, "den");
    HWND host = GetDlgItem(w, IDC_ACC_HOST_NAME);
    SetFocus(host);
    Key(host, VK_RETURN);
    EXPECT_EQ(AccountsWindow, nullptr);
    LoadSettings();
    ASSERT_EQ(Count(), stored + 1);
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    EXPECT_STREQ(AccountTable[stored].UserName, "carol");
    EXPECT_STREQ(AccountTable[stored].HostName, "den");
}

// What the font draws of the text, on white.
std::vector<uint32_t> Render(HFONT font, const std::function<void(HDC)>& draw) {
    constexpr int kW = 96, kH = 24;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = -kH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all{0, 0, kW, kH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    draw(dc);
    GdiFlush();
    std::vector<uint32_t> out(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + kW * kH);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

TEST_F(SettingsDialogs, DrawnLabelsAndLogRowsAreInTheChineseCharacterSet) {
    OpenAccounts();
    ShowPropertiesWindow();
    OpenLogWindow(true);
    struct Case {
        const char* window;
        DialogControls* dialog;
        FontSpec font;
    };
    const Case cases[] = {
        {"accounts", AccountsWindow, LabelFont},
        {"properties", PropertiesWindow, LabelFont},
        {"log", LogWindow(), LogRowFont},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        HFONT font = DialogFont(c.dialog, c.font);
        ASSERT_NE(font, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        // The code page TextOutA reads the GBK bytes in follows this.
        EXPECT_EQ(GetTextCharset(dc), GB2312_CHARSET);
        SelectObject(dc, old);
        DeleteDC(dc);
        const std::string gbk = "用户名 帐号 更新成功";
        const std::wstring wide = L"用户名 帐号 更新成功";
        std::vector<uint32_t> drawn = Render(font, [&](HDC d) { TextOutA(d, 0, 0, gbk.data(), static_cast<int>(gbk.size())); });
        std::vector<uint32_t> meant = Render(font, [&](HDC d) { TextOutW(d, 0, 0, wide.data(), static_cast<int>(wide.size())); });
        EXPECT_EQ(drawn, meant) << "the bytes were read in another code page";
        EXPECT_NE(meant, Render(font, [](HDC) {})) << "nothing was drawn";
    }
}

TEST_F(SettingsDialogs, PicturesFillTheirWindowsWithoutAGreyStrip) {
    struct Case {
        const char* window;
        std::function<HWND()> open;
        // The part that must show picture (or the rows' white): the whole
        // client area, or the picture's place in the template.
        bool whole;
    };
    const Case cases[] = {
        {"accounts", [] { return OpenAccounts(); }, true},
        {"properties", [] { ShowPropertiesWindow(); return DialogWindowHandle(PropertiesWindow); }, true},
        {"log", [] { OpenLogWindow(true); return DialogWindowHandle(LogWindow()); }, true},
        {"splash", [] { ShowSplashWindow(); return DialogWindowHandle(SplashWindow); }, true},
        {"about", [] { ShowAboutWindow(); return DialogWindowHandle(AboutWindow); }, false},
    };
    const COLORREF grey = GetSysColor(COLOR_3DFACE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        HWND w = c.open();
        ASSERT_NE(w, nullptr);
        Redraw(w);
        RECT area;
        GetClientRect(w, &area);
        if (!c.whole) {
            area = RECT{12, 54, 12 + 274, 54 + 172};
            MapDialogRect(w, &area);
        }
        // The templates were made for a 7 x 13 cell; this font is larger.
        RECT cell{0, 0, 4, 8};
        MapDialogRect(w, &cell);
        EXPECT_TRUE(cell.right > 7 || cell.bottom > 13) << "the test wants a dialog font larger than the templates'";
        std::vector<COLORREF> shown = Pixels(w, area);
        const int width = area.right - area.left;
        std::vector<RECT> children;
        for (HWND child = GetWindow(w, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (IsWindowVisible(child)) children.push_back(InClient(w, child));
        int greyPixels = 0, seen = 0;
        for (int y = area.top; y < area.bottom; y += 2)
            for (int x = area.left; x < area.right; x += 2) {
                POINT at{x, y};
                bool covered = false;
                for (const RECT& r : children) covered |= PtInRect(&r, at) != 0;
                if (covered) continue;
                ++seen;
                greyPixels += shown[static_cast<size_t>((y - area.top) * width + (x - area.left))] == grey;
            }
        EXPECT_GT(seen, 100);
        EXPECT_EQ(greyPixels, 0);
        if (AccountsWindow) AccountsWindow->DestroyWindow();
        if (PropertiesWindow) PropertiesWindow->DestroyWindow();
        if (AboutWindow) AboutWindow->DestroyWindow();
        DestroySplashWindow();
        ResetLogWindowForTests();
        Pump();
    }
}

TEST_F(SettingsDialogs, UnitsStandBesideTheirBoxesAndCheckBoxesSpanTheirLabels) {
    ShowPropertiesWindow();
    HWND w = DialogWindowHandle(PropertiesWindow);
    ASSERT_NE(w, nullptr);
    SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
    Redraw(w);
    for (int id : {IDC_PROP_FIRST_CHECK, IDC_PROP_FORCED_INTERVAL}) {
        SCOPED_TRACE(id);
        RECT edit = InClient(w, GetDlgItem(w, id));
        EXPECT_GT(InkPixels(w, RECT{edit.right + 1, edit.top, edit.right + 40, edit.bottom}), 5)
            << "no unit right of the box";
    }
    for (int id : {IDC_PROP_AUTO_START, IDC_PROP_START_DISABLED, IDC_PROP_DONATOR, IDC_PROP_USE_PROXY,
                   IDC_PROP_VERSION_CHECK, IDC_PROP_VERBOSE_LOG}) {
        SCOPED_TRACE(id);
        HWND box = GetDlgItem(w, id);
        RECT r = InClient(w, box);
        RECT label{r.left + CheckBoxLabelOffset, r.top, r.right, r.bottom};
        // The label shows through the control that covers it.
        EXPECT_GT(InkPixels(w, label), 20);
        // A click on the label is a click on the box.
        LRESULT before = SendMessageA(box, BM_GETCHECK, 0, 0);
        LPARAM at = MAKELPARAM(CheckBoxLabelOffset + 10, (r.bottom - r.top) / 2);
        SendMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(box, WM_LBUTTONUP, 0, at);
        Pump();
        EXPECT_NE(SendMessageA(box, BM_GETCHECK, 0, 0), before);
        // With the focus elsewhere, then on it: the focus mark appears. Other
        // programs on the same screen may take the focus meanwhile: a look
        // counts only while the focus is where it was put.
        HWND elsewhere = GetDlgItem(w, IDC_PROP_OFFLINE_IP);
        bool marked = false;
        for (int attempt = 0; attempt < 5 && !marked; ++attempt) {
            SetFocus(elsewhere);
            Pump();
            std::vector<COLORREF> plain = Pixels(w, r);
            bool plainHeld = GetFocus() == elsewhere;
            SetFocus(box);
            Pump();
            marked = plainHeld && Pixels(w, r) != plain && GetFocus() == box;
        }
        EXPECT_TRUE(marked) << "no focus mark";
        EXPECT_GT(InkPixels(w, label), 20);
    }
}
}  // namespace
