// The desktop program's hidden main window, its timers and message loop, and
// the way other processes reach a running instance. Windows: the window of
// class "AmbrelApp" titled "Ambrel" (ui/win32/). POSIX: a poll loop with a
// Unix socket of that name in the machine root.
#pragma once
#include <cstdint>
#include <string>

// Where the main window's messages go, always on the main thread.
struct OsDesktopHandlers {
    void (*Command)(int32_t id) = nullptr;
    void (*Timer)(int32_t id) = nullptr;
    void (*TrayNotify)(uint32_t mouseMessage) = nullptr;
    // The shell announced a new taskbar: icons must be added again.
    void (*ShellRestarted)() = nullptr;
    // A control request of another process ("report", "update", ...): the
    // answer, GBK; first line "ok" or "fail". Unknown requests: empty.
    std::string (*Request)(const std::string& request) = nullptr;
    // A connection the instance refused, with the reason as a log line.
    void (*Refused)(const std::string& message) = nullptr;
};
void OsDesktopSetHandlers(const OsDesktopHandlers& handlers);

bool OsDesktopRegisterClass();
// Finds the window of a running instance and posts it the command; false
// when none runs.
bool OsDesktopPostToRunningInstance(int32_t command);
// Whether an instance is running now (also one that does not answer); never
// waits.
bool OsDesktopInstanceRunning();
// The process id of the instance that the last successful post reached; 0
// when none was reached or it cannot be told.
uint32_t OsDesktopRunningInstanceProcess();
// Sends a control request to a running instance and waits for its whole
// answer (UTF-8 on Linux); false when none runs. Windows: always false.
bool OsDesktopAskRunningInstance(const std::string& request, std::string& answer);
bool OsDesktopCreateMainWindow();
void OsDesktopDestroyMainWindow();
// The main window as the tray record carries it (0: none).
uint32_t OsDesktopMainWindow();

// Runs until OsDesktopPostQuit; dispatches commands, timers and tray
// notifications to the handlers.
void OsDesktopRunMessageLoop();
// Any thread.
void OsDesktopPostQuit();
bool OsDesktopPostCommand(int32_t id);

// Timers of the main window, periodic until stopped; arming an armed timer
// replaces its interval. Callable from any thread: requests from other
// threads are carried out on the main thread.
void OsDesktopArmTimer(int32_t id, uint32_t milliseconds);
void OsDesktopStopTimer(int32_t id);
