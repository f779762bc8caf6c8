// The hidden main window of class "AmbrelApp": its procedure, its timers and
// the message loop of the desktop program.
#include "os/win32/main_window.h"

#include <atomic>

#include "os/desktop_host.h"
#include "resources/resource.h"

// Runs a hidden window whose procedure turns messages into calls of the registered handlers. The
// class must be registered before the window is created, and the loop must run on the creating
// thread, because a thread receives only its own messages. Other threads load the window handle
// atomically and post commands, timer requests or a quit to that thread, so the handlers run there
// without locks.
HWND ActiveDialog = nullptr;

namespace {
constexpr char kClassName[] = "AmbrelApp";
constexpr char kTitle[] = "Ambrel";

OsDesktopHandlers g_handlers;
std::atomic<HWND> g_window{nullptr};
DWORD g_mainThread = 0;
UINT g_taskbarCreated = 0;

bool OnMainThread() { return GetCurrentThreadId() == g_mainThread; }
}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        // BeginPaint marks the area as drawn; without it Windows would keep sending WM_PAINT.
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_COMMAND:
            if (g_handlers.Command) g_handlers.Command(LOWORD(wParam));
            return 0;
        case WM_TIMER:
            if (g_handlers.Timer) g_handlers.Timer(static_cast<int32_t>(wParam));
            return 0;
        case WM_TRAYNOTIFY:
            if (g_handlers.TrayNotify) g_handlers.TrayNotify(static_cast<uint32_t>(lParam));
            return 0;
        case WM_ARM_TIMER:
            SetTimer(window, wParam, static_cast<UINT>(lParam), nullptr);
            return 0;
        case WM_STOP_TIMER:
            KillTimer(window, wParam);
            return 0;
        default:
            break;
    }
    // The number is assigned at run time, so it cannot be a case label. Zero means registration
    // failed and must not match message 0.
    if (g_taskbarCreated && message == g_taskbarCreated) {
        if (g_handlers.ShellRestarted) g_handlers.ShellRestarted();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void OsDesktopSetHandlers(const OsDesktopHandlers& handlers) { g_handlers = handlers; }

bool OsDesktopRegisterClass() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = 0;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_ENABLED));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassA(&wc) != 0;
}

namespace {
uint32_t g_reachedProcess = 0;
}  // namespace

bool OsDesktopPostToRunningInstance(int32_t command) {
    HWND other = FindWindowA(kClassName, kTitle);
    if (!other) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(other, &process);
    // Kept for OsDesktopRunningInstanceProcess, which returns 0 until a running instance has been
    // reached.
    g_reachedProcess = process;
    PostMessageA(other, WM_COMMAND, static_cast<WPARAM>(command), 0);
    return true;
}

bool OsDesktopInstanceRunning() { return FindWindowA(kClassName, kTitle) != nullptr; }
uint32_t OsDesktopRunningInstanceProcess() { return g_reachedProcess; }

// The control commands are the Linux program's; Windows has its tray.
bool OsDesktopAskRunningInstance(const std::string&, std::string& answer) {
    answer.clear();
    return false;
}

bool OsDesktopCreateMainWindow() {
    g_mainThread = GetCurrentThreadId();
    g_taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    // A real top-level window, though never shown: FindWindowA can find it from a second instance,
    // and the shell's TaskbarCreated broadcast reaches it.
    HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    g_window = window;
    return window != nullptr;
}

void OsDesktopDestroyMainWindow() {
    // Clearing the handle first makes later calls from other threads find no window, and a second
    // destroy does nothing.
    HWND window = g_window.exchange(nullptr);
    if (!window) return;
    DestroyWindow(window);
    // The loop has ended already; its destruction's quit message is not for a later one.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

uint32_t OsDesktopMainWindow() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_window.load())); }

void OsDesktopRunMessageLoop() {
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A true result means the dialog has already processed the message, so dispatching it
        // again would handle it twice.
        if (ActiveDialog && IsDialogMessageA(ActiveDialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void OsDesktopPostQuit() {
    // PostQuitMessage reaches only the calling thread's queue, so another thread must address the
    // main thread by its id.
    if (OnMainThread())
        PostQuitMessage(0);
    else
        PostThreadMessageA(g_mainThread, WM_QUIT, 0, 0);
}

bool OsDesktopPostCommand(int32_t id) {
    HWND window = g_window.load();
    return window && PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Timers belong to the window's thread, so other threads post their request.
void OsDesktopArmTimer(int32_t id, uint32_t milliseconds) {
    HWND window = g_window.load();
    if (!window) return;
    // Arming an id that is already running replaces its interval instead of adding a second timer.
    if (OnMainThread())
        SetTimer(window, static_cast<UINT_PTR>(id), milliseconds, nullptr);
    else
        PostMessageA(window, WM_ARM_TIMER, static_cast<WPARAM>(id), static_cast<LPARAM>(milliseconds));
}

void OsDesktopStopTimer(int32_t id) {
    HWND window = g_window.load();
    if (!window) return;
    // KillTimer leaves a WM_TIMER that is already queued, so the handler may still run once
    // afterwards.
    if (OnMainThread())
        KillTimer(window, static_cast<UINT_PTR>(id));
    else
        PostMessageA(window, WM_STOP_TIMER, static_cast<WPARAM>(id), 0);
}
