// The hidden main window on Windows: messages reach the handlers, timers
// requested by other threads run on the window's thread, and the shell's
// restart announcement is passed on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/pass_state.h"
#include "os/desktop_host.h"
#include "resources/resource.h"

namespace {
// Runs the real hidden window and its message loop inside the test and checks what reaches the
// handlers. A test posts messages or arms a timer, then enters the loop, which ends when a handler
// calls Quit. The handlers record their calls in these globals, so the test can compare kind,
// order and thread afterwards.
std::vector<std::string> g_seen;
DWORD g_timerThread = 0;
int g_flashTicks = 0;

void Quit() { OsDesktopPostQuit(); }

class DesktopWindow : public ::testing::Test {
protected:
    // Done once for the suite, because Windows refuses to register the same class name a second
    // time.
    static void SetUpTestSuite() { OsDesktopRegisterClass(); }
    void SetUp() override {
        g_seen.clear();
        g_timerThread = 0;
        g_flashTicks = 0;
        ResetPassFlags();
        OsDesktopHandlers handlers;
        handlers.Command = [](int32_t id) {
            g_seen.push_back("command " + std::to_string(id));
            if (id == IDM_EXIT) Quit();
        };
        handlers.Timer = [](int32_t id) {
            g_timerThread = GetCurrentThreadId();
            // The guard timer: its "timeout" entry makes the comparison in the test fail, where
            // the loop would otherwise hang.
            if (id == 9) {
                g_seen.push_back("timeout");
                Quit();
                return;
            }
            g_seen.push_back("timer " + std::to_string(id));
            // Only flash ticks are counted, as the increment is skipped for other ids. The third
            // stops the timer and the loop, which leaves exactly three entries.
            if (id == IDT_FLASH && ++g_flashTicks == 3) {
                OsDesktopStopTimer(IDT_FLASH);
                Quit();
            }
            if (id == IDT_UPDATE) {
                OsDesktopStopTimer(IDT_UPDATE);
                Quit();
            }
        };
        handlers.TrayNotify = [](uint32_t mouse) { g_seen.push_back("tray " + std::to_string(mouse)); };
        handlers.ShellRestarted = [] { g_seen.push_back("shell restarted"); };
        // Set before the window is created, so its first messages already find them.
        OsDesktopSetHandlers(handlers);
        ASSERT_TRUE(OsDesktopCreateMainWindow());
        window_ = FindWindowA("AmbrelApp", "Ambrel");
        ASSERT_NE(window_, nullptr);
        // Ends a loop that waits for something that never comes.
        OsDesktopArmTimer(9, 3000);
    }
    void TearDown() override {
        // The guard is stopped while its window still exists, and the handlers are emptied only
        // after the window is gone.
        OsDesktopStopTimer(9);
        OsDesktopDestroyMainWindow();
        OsDesktopSetHandlers(OsDesktopHandlers{});
        ResetPassFlags();
    }
    HWND window_ = nullptr;
};

TEST_F(DesktopWindow, CommandsAndTrayNotificationsReachTheHandlers) {
    // Window handles carry 32 significant bits even in 64-bit programs, so the cast loses nothing.
    EXPECT_EQ(OsDesktopMainWindow(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_)));
    PostMessageA(window_, WM_COMMAND, MAKEWPARAM(IDM_FORCE_UPDATE, 0), 0);
    PostMessageA(window_, WM_TRAYNOTIFY, TRAY_ICON_ID, 516);
    // Registering a name again returns the same message number, so this is the number the shell
    // announces its restart with.
    PostMessageA(window_, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    // What another process does: find the window and post it a command.
    EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_LOG));
    // Must be posted last: posted messages arrive in order, and this one ends the loop.
    OsDesktopPostCommand(IDM_EXIT);
    OsDesktopRunMessageLoop();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 40013", "tray 516", "shell restarted", "command 40012",
                                                "command 40005"}));
}

TEST_F(DesktopWindow, TimersArmedFromAnotherThreadRunOnTheWindowThread) {
    std::thread worker([] { OsDesktopArmTimer(IDT_FLASH, 20); });
    // The worker ends before the loop runs, so arming must not wait for the window's thread to
    // answer; if it did, this join would never return.
    worker.join();
    OsDesktopRunMessageLoop();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"timer 2", "timer 2", "timer 2"}));
    EXPECT_EQ(g_timerThread, GetCurrentThreadId());
}
}  // namespace
