// skyvane-driver.exe: drives a running Windows program from outside, as the
// shell and the user would: posted commands, tray callbacks, the boxes and
// menus it opens; or stands in for a running instance.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr char kClass[] = "AmbrelApp";
constexpr char kTitle[] = "Ambrel";
constexpr UINT kTrayNotify = WM_USER + 1;

int Usage() {
    std::fprintf(stderr,
                 "usage: skyvane-driver wait-window S | wait-gone S | command ID | tray MOUSE\n"
                 "                      | close-box CAPTION S | wait-menu S | close-menu | fake-instance S\n");
    return 2;
}

HWND MainWindow() { return FindWindowA(kClass, kTitle); }

// Polls every 100 ms for up to seconds.
template <typename F>
bool WaitFor(double seconds, F done) {
    for (int i = 0; i <= static_cast<int>(seconds * 10); ++i) {
        if (done()) return true;
        Sleep(100);
    }
    return false;
}

std::string Utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
    wchar_t cls[32];
    wchar_t text[512];
    GetClassNameW(child, cls, 32);
    // The text of a message box lives in its static control.
    if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, text, 512) > 0) std::printf("%s\n", Utf8(text).c_str());
    return TRUE;
}

HWND FindMenuWindow() {
    HWND menu = FindWindowA("#32768", nullptr);
    return menu && IsWindowVisible(menu) ? menu : nullptr;
}

LRESULT CALLBACK FakeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        std::printf("command %u\n", static_cast<unsigned>(LOWORD(wParam)));
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int FakeInstance(double seconds) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FakeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    if (!RegisterClassA(&wc)) return 1;
    HWND window = CreateWindowExA(0, kClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (!window) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    SetTimer(window, 1, static_cast<UINT>(seconds * 1000), nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) {
            std::printf("timeout\n");
            return 1;
        }
        DispatchMessageA(&msg);
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string verb = argv[1];
    double seconds = argc > 2 ? std::atof(argv[argc - 1]) : 10;
    if (verb == "wait-window") return WaitFor(seconds, [] { return MainWindow() != nullptr; }) ? 0 : 1;
    if (verb == "wait-gone") return WaitFor(seconds, [] { return MainWindow() == nullptr; }) ? 0 : 1;
    if (verb == "command" || verb == "tray") {
        if (argc < 3) return Usage();
        HWND window = MainWindow();
        if (!window) return 1;
        unsigned long value = std::strtoul(argv[2], nullptr, 10);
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
        if (!WaitFor(seconds, [&] { return (box = FindWindowW(nullptr, caption.c_str())) != nullptr; })) return 1;
        EnumChildWindows(box, PrintStatic, 0);
        std::fflush(stdout);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return WaitFor(seconds, [&] { return !IsWindow(box); }) ? 0 : 1;
    }
    if (verb == "wait-menu") return WaitFor(seconds, [] { return FindMenuWindow() != nullptr; }) ? 0 : 1;
    if (verb == "close-menu") {
        HWND menu = FindMenuWindow();
        if (!menu) return 1;
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        return WaitFor(5, [] { return FindMenuWindow() == nullptr; }) ? 0 : 1;
    }
    if (verb == "fake-instance") return FakeInstance(seconds);
    return Usage();
}
