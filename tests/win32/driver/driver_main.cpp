// skyvane-driver.exe: drives a running Windows program from outside, as the
// shell and the user would: posted commands, tray callbacks, the boxes and
// menus it opens; or stands in for a running instance.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// FindWindowA needs both names to match, so they must equal those of the program being driven. The
// fake instance registers the same pair and is found in the same way.
constexpr char kClass[] = "AmbrelApp";
constexpr char kTitle[] = "Ambrel";
// Must be the same message number that the program gave the shell for its tray icon; the tray verb
// posts it with icon id 1 and the mouse message as lParam.
constexpr UINT kTrayNotify = WM_USER + 1;

// Exit code 2 is kept for wrong usage, apart from 1 for a failed or timed-out action and 0 for
// success. The text goes to stderr, so stdout carries results only.
int Usage() {
    std::fprintf(stderr,
                 "usage: skyvane-driver wait-window S | wait-gone S | command ID | tray MOUSE\n"
                 "                      | close-box CAPTION S | wait-menu S | close-menu | fake-instance S\n"
                 "                      | wait-visible CAPTION S | wait-hidden CAPTION S | count CAPTION\n"
                 "                      | text CAPTION ID | close-window CAPTION | client CAPTION | wait-splash S FILE\n"
                 "                      | type CAPTION ID TEXT | choose CAPTION ID POSITION | click CAPTION ID\n"
                 "                      | entries CAPTION ID | enabled CAPTION ID\n");
    return 2;
}

HWND MainWindow() { return FindWindowA(kClass, kTitle); }

// Polls every 100 ms for up to seconds.
template <typename F>
bool WaitFor(double seconds, F done) {
    // The test runs before the first sleep and once more at the end, so even 0 seconds checks
    // once; 0.5 seconds gives six checks.
    for (int i = 0; i <= static_cast<int>(seconds * 10); ++i) {
        if (done()) return true;
        Sleep(100);
    }
    return false;
}

// With length -1 both calls count the terminator: "ab" gives n = 3 and a string of 2, and the
// third byte lands on the string's own terminator. An empty text or a failed conversion gives an
// empty string.
std::string Utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Empty statics, such as the one that holds a box's icon, print nothing. TRUE goes on to the next
// child.
BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
    wchar_t cls[32];
    wchar_t text[512];
    GetClassNameW(child, cls, 32);
    // The text of a message box lives in its static control.
    if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, text, 512) > 0) std::printf("%s\n", Utf8(text).c_str());
    return TRUE;
}

// "#32768" is the system's window class for popup menus. It has no caption to tell one program's
// menu from another's, so the first one found counts if it is visible.
HWND FindMenuWindow() {
    HWND menu = FindWindowA("#32768", nullptr);
    return menu && IsWindowVisible(menu) ? menu : nullptr;
}

// The first command ends the fake instance: its id is printed and the quit message makes the loop
// in FakeInstance return 0.
LRESULT CALLBACK FakeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        std::printf("command %u\n", static_cast<unsigned>(LOWORD(wParam)));
        // Output to a pipe is buffered, so a waiting parent would otherwise see the line only at
        // exit.
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Stands in for a running program until a command arrives (0) or the time runs out (1). The window
// is never shown, which does not matter, as FindWindowA finds hidden windows too.
int FakeInstance(double seconds) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FakeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    if (!RegisterClassA(&wc)) return 1;
    HWND window = CreateWindowExA(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (!window) return 1;
    // Printed only once the window exists, so whoever waits for this line can start the second
    // program without a race.
    std::printf("ready\n");
    std::fflush(stdout);
    SetTimer(window, 1, static_cast<UINT>(seconds * 1000), nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The timer is caught here, before dispatch, and ends the process at its first tick; 2.5
        // seconds make one tick after 2500 ms.
        if (msg.message == WM_TIMER) {
            std::printf("timeout\n");
            return 1;
        }
        DispatchMessageA(&msg);
    }
    return 0;
}
// The visible top-level windows with this caption.
struct CaptionSearch {
    // Borrowed, not copied: the caller's text has to live until EnumWindows returns.
    const wchar_t* caption;
    std::vector<HWND> found;
};
BOOL CALLBACK MatchCaption(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<CaptionSearch*>(param);
    // Holds 255 characters and the terminator, so a longer caption is cut and cannot match.
    wchar_t text[256];
    if (IsWindowVisible(window) && GetWindowTextW(window, text, 256) > 0 && lstrcmpW(text, search->caption) == 0)
        search->found.push_back(window);
    return TRUE;
}
// Collects every match instead of the first, which the count verb needs. An empty result means
// that no such window is visible right now.
std::vector<HWND> VisibleWindows(const wchar_t* caption) {
    CaptionSearch search{caption, {}};
    EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The splash: a visible dialog without caption of 640 x 410 pixels.
BOOL CALLBACK MatchSplash(HWND window, LPARAM param) {
    char cls[16];
    RECT r;
    if (IsWindowVisible(window) && GetClassNameA(window, cls, sizeof cls) && lstrcmpA(cls, "#32770") == 0 &&
        GetWindowTextLengthA(window) == 0 && GetWindowRect(window, &r) && r.right - r.left == 640 &&
        r.bottom - r.top == 410) {
        *reinterpret_cast<HWND*>(param) = window;
        // FALSE stops the enumeration at the first match; the handle has already been stored
        // through param.
        return FALSE;
    }
    return TRUE;
}

// The whole screen as a 24-bit BMP file.
bool SaveScreen(const char* path) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A positive height gives rows from the bottom up, the order a BMP file uses, so the bits can
    // be written without turning them over.
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // The memory belongs to the bitmap and goes away with it, so the file is written before
    // DeleteObject.
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    // GDI may batch the copy; without the flush the bits could be read before it has been carried
    // out.
    GdiFlush();
    // Each row is padded to a multiple of four bytes: a width of 1366 needs 4098 bytes and takes
    // 4100.
    DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + stride * static_cast<DWORD>(h);
    FILE* out = std::fopen(path, "wb");
    // Stops at the first failure, beginning with a file that would not open, so true means that
    // both headers and all the rows were written.
    bool ok = out && std::fwrite(&file, sizeof file, 1, out) == 1 &&
              std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
              std::fwrite(bits, stride * static_cast<DWORD>(h), 1, out) == 1;
    if (out) std::fclose(out);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

// Takes the same index as argv but reads the Unicode command line, because argv has lost
// characters outside the ANSI code page. A missing argument gives an empty string.
std::wstring WideArgument(int index) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Copied before LocalFree, since the strings live in the same block as the pointer array.
    std::wstring out = wide && index < count ? wide[index] : L"";
    if (wide) LocalFree(wide);
    return out;
}

// The user's actions on control argv[3] of a dialog, as the control itself
// reports them to its dialog.
int ControlVerb(const std::string& verb, int argc, char** argv, HWND dialog) {
    if (argc < 4) return Usage();
    int id = std::atoi(argv[3]);
    HWND control = GetDlgItem(dialog, id);
    if (!control) return 1;
    if (verb == "type") {
        if (argc < 5) return Usage();
        // Replaces what is there, then types character by character.
        SendMessageW(control, EM_SETSEL, 0, -1);
        // Backspace deletes the selection made just before. Sent as characters, the edits make the
        // control notify its dialog, as real typing does.
        SendMessageW(control, WM_CHAR, VK_BACK, 0);
        for (wchar_t c : WideArgument(4)) SendMessageW(control, WM_CHAR, c, 0);
        return 0;
    }
    if (verb == "choose") {
        if (argc < 5) return Usage();
        // Positions count from 0; one past the end is refused with CB_ERR.
        if (SendMessageW(control, CB_SETCURSEL, std::atoi(argv[4]), 0) == CB_ERR) return 1;
        // A selection set by message raises no notification of its own, so the dialog would not
        // learn of the choice without this one.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
        return 0;
    }
    if (verb == "click") {
        // A user could not press a disabled button, so the verb reports failure instead of sending
        // the click.
        if (!IsWindowEnabled(control)) return 1;
        // Returns only after the dialog has handled the click, so a click that opens a modal box
        // holds the driver until that box is closed.
        SendMessageW(control, BM_CLICK, 0, 0);
        return 0;
    }
    if (verb == "enabled") return IsWindowEnabled(control) ? 0 : 1;
    // entries: the texts of a list or combo box (wide: the A form returns
    // UTF-16 across processes under Wine).
    wchar_t cls[32];
    GetClassNameW(control, cls, 32);
    // List boxes and combo boxes answer different message numbers for the same question, so the
    // class decides which set is used.
    bool list = lstrcmpiW(cls, L"ListBox") == 0;
    LRESULT n = SendMessageW(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t text[300] = L"";
        SendMessageW(control, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        std::printf("%s\n", Utf8(text).c_str());
    }
    return 0;
}

// Verbs that name a window by its caption (argv[2], read as typed).
int CaptionVerb(const std::string& verb, int argc, char** argv, double seconds) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide || count < 3) return Usage();
    std::wstring caption = wide[2];
    LocalFree(wide);
    // Enumerates afresh on each call, so the two waits below see windows that appear or vanish
    // while they poll.
    auto first = [&] {
        std::vector<HWND> found = VisibleWindows(caption.c_str());
        return found.empty() ? nullptr : found.front();
    };
    if (verb == "wait-visible") return WaitFor(seconds, [&] { return first() != nullptr; }) ? 0 : 1;
    // Also succeeds at once when no such window was ever shown.
    if (verb == "wait-hidden") return WaitFor(seconds, [&] { return first() == nullptr; }) ? 0 : 1;
    if (verb == "count") {
        std::printf("%u\n", static_cast<unsigned>(VisibleWindows(caption.c_str()).size()));
        return 0;
    }
    // From here on nothing waits: the window has to be visible already, so scripts run
    // wait-visible first.
    HWND window = first();
    if (!window) return 1;
    if (verb == "text") {
        if (argc < 4) return Usage();
        wchar_t text[512] = L"";
        GetDlgItemTextW(window, std::atoi(argv[3]), text, 512);
        std::printf("%s\n", Utf8(text).c_str());
        return 0;
    }
    // Success means only that the message was queued; wait-hidden tells when the window has really
    // gone.
    if (verb == "close-window") return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (verb == "type" || verb == "choose" || verb == "click" || verb == "entries" || verb == "enabled")
        return ControlVerb(verb, argc, argv, window);
    if (verb == "client") {
        RECT r;
        GetClientRect(window, &r);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        // Prints left, top, width and height in screen pixels. A client rectangle starts at 0, 0,
        // so its right and bottom are the size.
        std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, r.right, r.bottom);
        return 0;
    }
    return Usage();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string verb = argv[1];
    // The last argument is read as the time whatever the verb is; the verbs without one ignore it.
    // Text that is no number gives 0, which still allows one check.
    double seconds = argc > 2 ? std::atof(argv[argc - 1]) : 10;
    if (verb == "wait-window") return WaitFor(seconds, [] { return MainWindow() != nullptr; }) ? 0 : 1;
    if (verb == "wait-gone") return WaitFor(seconds, [] { return MainWindow() == nullptr; }) ? 0 : 1;
    if (verb == "command" || verb == "tray") {
        if (argc < 3) return Usage();
        HWND window = MainWindow();
        if (!window) return 1;
        unsigned long value = std::strtoul(argv[2], nullptr, 10);
        // Posted, so a command that opens a modal box does not hold the driver. Exit code 0 says
        // that the message was queued, not that it was carried out.
        BOOL ok = verb == "command" ? PostMessageA(window, WM_COMMAND, value, 0)
                                    : PostMessageA(window, kTrayNotify, 1, static_cast<LPARAM>(value));
        return ok ? 0 : 1;
    }
    if (verb == "close-box") {
        if (argc < 4) return Usage();
        // The caption as typed: argv holds it in the ANSI code page.
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        if (!wide || count < 3) return Usage();
        std::wstring caption = wide[2];
        LocalFree(wide);
        HWND box = nullptr;
        // The handle is kept through the reference capture, so the steps below act on the very
        // window that ended the wait.
        if (!WaitFor(seconds, [&] { return (box = FindWindowW(nullptr, caption.c_str())) != nullptr; })) return 1;
        // The text has to be read before the OK, as the controls are gone once the box closes.
        EnumChildWindows(box, PrintStatic, 0);
        std::fflush(stdout);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return WaitFor(seconds, [&] { return !IsWindow(box); }) ? 0 : 1;
    }
    if (verb == "wait-menu") return WaitFor(seconds, [] { return FindMenuWindow() != nullptr; }) ? 0 : 1;
    if (verb == "close-menu") {
        HWND menu = FindMenuWindow();
        if (!menu) return 1;
        // Escape closes one menu level; with a submenu open, the wait below could still find its
        // parent.
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return WaitFor(5, [] { return FindMenuWindow() == nullptr; }) ? 0 : 1;
    }
    if (verb == "fake-instance") return FakeInstance(seconds);
    if (verb == "wait-visible" || verb == "wait-hidden" || verb == "count" || verb == "text" ||
        verb == "close-window" || verb == "client" || verb == "type" || verb == "choose" || verb == "click" ||
        verb == "entries" || verb == "enabled") {
        if (argc < 3) return Usage();
        return CaptionVerb(verb, argc, argv, verb == "text" ? 10 : seconds);
    }
    if (verb == "wait-splash") {
        // Polls often: the splash is up for half a second only.
        if (argc < 4) return Usage();
        HWND splash = nullptr;
        // The time comes from argv[2] here because the last argument is the file name; 2 seconds
        // make 200 looks, 10 ms apart.
        for (int i = 0; i < static_cast<int>(std::atof(argv[2]) * 100) && !splash; ++i) {
            EnumWindows(MatchSplash, reinterpret_cast<LPARAM>(&splash));
            if (!splash) Sleep(10);
        }
        if (!splash) return 1;
        Sleep(150);  // let its picture reach the screen
        // A failed save only sets the exit code; the position and size are still printed.
        bool saved = SaveScreen(argv[3]);
        RECT r;
        GetWindowRect(splash, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return saved ? 0 : 1;
    }
    return Usage();
}
