// Stands in for os/<system>/desktop_host.cpp in the test programs that link
// the OS fakes.
#include "os_fake/desktop_host_fake.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "os/desktop_host.h"
#include "os_fake/fake_log.h"
#ifdef _WIN32
#include "os/win32/main_window.h"
#else
#include "os/posix/console_host.h"
#endif

namespace {
// Keeps the desktop's state in process-wide variables and records most requests in the shared log.
// Posted commands wait in g_posted until the message loop passes them, oldest first, to the
// Command handler set beforehand. The lock guards the handlers and the queue; the other values are
// atomics.
std::mutex g_lock;
OsDesktopHandlers g_handlers;
std::deque<int32_t> g_posted;
std::atomic<uint32_t> g_window{0};
std::atomic<bool> g_running{false};
std::atomic<uint32_t> g_reached{0};
std::atomic<void (*)()> g_loopBody{nullptr};

std::string Number(int64_t n) { return std::to_string(n); }
}  // namespace

void SetFakeRunningInstance(bool running) { g_running = running; }
void SetFakeMessageLoopBody(void (*body)()) { g_loopBody = body; }

// The shared log is left as it is; ClearFakeOsLines empties it.
void ResetFakeDesktop() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_handlers = OsDesktopHandlers{};
    g_posted.clear();
    g_window = 0;
    g_running = false;
    g_reached = 0;
    g_loopBody = nullptr;
}

void OsDesktopSetHandlers(const OsDesktopHandlers& handlers) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_handlers = handlers;
}

bool OsDesktopRegisterClass() { return true; }

bool OsDesktopPostToRunningInstance(int32_t command) {
    if (!g_running) return false;
    FakeOsLog("post-to-instance " + Number(command));
    // Set only by a successful post, so the process id reads 0 until then.
    g_reached = FakeInstanceProcess;
    return true;
}

bool OsDesktopInstanceRunning() { return g_running; }
uint32_t OsDesktopRunningInstanceProcess() { return g_reached; }
bool OsDesktopAskRunningInstance(const std::string&, std::string&) { return false; }

bool OsDesktopCreateMainWindow() {
    g_window = FakeMainWindow;
    return true;
}
void OsDesktopDestroyMainWindow() { g_window = 0; }
uint32_t OsDesktopMainWindow() { return g_window; }

// Returns when the queue is empty, without waiting for a quit. If the body posts 5 and then 7, the
// log reads "loop", "post 5", "post 7", and the handler gets 5, then 7.
void OsDesktopRunMessageLoop() {
    FakeOsLog("loop");
    if (auto body = g_loopBody.load()) body();
    for (;;) {
        int32_t id;
        void (*command)(int32_t);
        {
            // The lock covers only the taking of one entry. It is not recursive, so a handler that
            // posts another command would deadlock if it ran with the lock held; as it is, the new
            // command is handed out in this same loop.
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_posted.empty()) return;
            id = g_posted.front();
            g_posted.pop_front();
            command = g_handlers.Command;
        }
        // Without a handler the command is dropped, and the queue still drains.
        if (command) command(id);
    }
}

void OsDesktopPostQuit() { FakeOsLog("quit"); }

bool OsDesktopPostCommand(int32_t id) {
    FakeOsLog("post " + Number(id));
    std::lock_guard<std::mutex> lock(g_lock);
    g_posted.push_back(id);
    return true;
}

// Timers are only logged and do not fire by themselves.
void OsDesktopArmTimer(int32_t id, uint32_t milliseconds) {
    FakeOsLog("timer-arm " + Number(id) + " " + Number(milliseconds));
}
void OsDesktopStopTimer(int32_t id) { FakeOsLog("timer-stop " + Number(id)); }

#ifdef _WIN32
// The Windows unit's window procedure and dialog routing: no window here.
HWND ActiveDialog = nullptr;
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}
#else
// The Linux unit's terminal: none here.
void OsDesktopSetConsole(const OsConsoleHandlers&) {}
bool OsConsoleIsTerminal() { return false; }
void OsDesktopWakeLoop() {}
#endif
