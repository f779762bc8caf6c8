// The system's notice box on Windows: an owner-less box captioned "注意" that
// blocks its thread until CloseNoticeBox ends it from another thread, and
// that closing reaches no other window with the same caption.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/pass_state.h"
#include "engine/reply_interpreter.h"
#include "os/desktop_host.h"
#include "core/notice_box.h"
#include "support/child_process.h"
#include "support/scratch_registry.h"
#include "ui/main_window.h"

namespace {
namespace fs = std::filesystem;

const char kChildVariable[] = "SKYVANE_TEST_FOREIGN_BOX";
const char kDisabledText[] = "Skyvane Client 被禁用,不能使用该功能!";

// Run as the other process: a box of its own with the same caption, until
// someone ends it; the exit code says how it ended (IDOK 1, 0 failed).
const bool kForeignBoxMode = [] {
    const char* dir = std::getenv(kChildVariable);
    if (dir && *dir) std::_Exit(MessageBoxA(nullptr, "另一个程序", "注意", MB_OK));
    return false;
}();

struct BoxSearch {
    DWORD Process;
    DWORD Thread;  // 0: any thread of the process
    HWND Found = nullptr;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD process = 0;
    DWORD thread = GetWindowThreadProcessId(window, &process);
    if (process != search->Process || (search->Thread && thread != search->Thread)) return TRUE;
    char caption[32] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (std::string(caption) != "注意" || !IsWindowVisible(window)) return TRUE;
    search->Found = window;
    return FALSE;
}

// The other process's box: "注意" with its text, not of this process.
BOOL CALLBACK MatchForeignBox(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[32] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (process == GetCurrentProcessId() || std::string(caption) != "注意") return TRUE;
    char text[64] = {};
    GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
    if (std::string(text) != "另一个程序") return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// The visible box captioned "注意" of that process (and thread), waiting for
// it up to ten seconds.
HWND WaitForBox(DWORD process, DWORD thread = 0) {
    for (int i = 0; i < 200; ++i) {
        BoxSearch search{process, thread};
        EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
        if (search.Found) return search.Found;
        Sleep(50);
    }
    return nullptr;
}

std::string TextOfBox(HWND box) {
    char text[256] = {};
    // 0xFFFF: the static control that carries a message box's text.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
}

class NoticeBoxWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        SetNoticeBoxesSuppressed(false);
    }
    void TearDown() override { ResetPassFlags(); }
};

TEST_F(NoticeBoxWin32, BlocksItsThreadUntilClosedFromAnother) {
    std::atomic<bool> done{false};
    std::atomic<DWORD> thread{0};
    std::thread pass([&] {
        thread = GetCurrentThreadId();
        ShowNoticeBox("通信原因导致更新失败");
        done = true;
    });
    while (!thread) Sleep(1);
    HWND box = WaitForBox(GetCurrentProcessId(), thread);
    ASSERT_NE(box, nullptr) << "no box titled 注意";
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_FALSE(done.load());
    CloseNoticeBox();
    // Gone when the call returns, not some time later.
    EXPECT_FALSE(IsWindow(box));
    pass.join();
    EXPECT_TRUE(done.load());
}

// A pass that meets a failing server closes the notice boxes while the main
// window's thread shows the disabled-client box with the same caption: that
// box stays, and the main loop runs on until the exit command ends it.
TEST_F(NoticeBoxWin32, APassLeavesTheDisabledBoxAndTheMainLoopAlone) {
    OsDesktopRegisterClass();  // fails harmlessly when another test registered it
    OsDesktopHandlers handlers;
    handlers.Command = MainWindowCommand;
    OsDesktopSetHandlers(handlers);
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    Disabled = 1;
    const DWORD mainThread = GetCurrentThreadId();
    std::atomic<bool> exitPosted{false};
    std::string disabledText;
    bool passBoxShown = false, passBoxClosed = false, disabledBoxKept = false;

    // Everything else happens on other threads while the main loop runs.
    std::thread helper([&] {
        HWND disabledBox = WaitForBox(GetCurrentProcessId(), mainThread);
        if (disabledBox) {
            disabledText = TextOfBox(disabledBox);
            // A pass meets a failing server: it closes the earlier notice
            // boxes and shows its own, which a later step closes again.
            std::atomic<DWORD> passThread{0};
            std::thread pass([&] {
                CloseNoticeBoxes();
                passThread = GetCurrentThreadId();
                ShowNoticeBox("通信原因导致更新失败");
            });
            while (!passThread) Sleep(1);
            HWND passBox = WaitForBox(GetCurrentProcessId(), passThread);
            passBoxShown = passBox != nullptr;
            std::thread([] { CloseNoticeBoxes(); }).join();
            pass.join();
            passBoxClosed = passBox && !IsWindow(passBox);
            Sleep(300);
            disabledBoxKept = IsWindow(disabledBox) && IsWindowVisible(disabledBox);
            PostMessageA(disabledBox, WM_COMMAND, IDOK, 0);  // the user's OK
            Sleep(300);
        }
        exitPosted = true;
        OsDesktopPostCommand(IDM_EXIT);
    });
    OsDesktopPostCommand(IDM_FORCE_UPDATE);  // refused while disabled: the box
    OsDesktopRunMessageLoop();
    bool endedByTheExitCommand = exitPosted.load();
    helper.join();
    OsDesktopDestroyMainWindow();
    OsDesktopSetHandlers(OsDesktopHandlers{});

    EXPECT_EQ(disabledText, kDisabledText);
    EXPECT_TRUE(passBoxShown);
    EXPECT_TRUE(passBoxClosed);
    EXPECT_TRUE(disabledBoxKept);
    EXPECT_TRUE(endedByTheExitCommand) << "the main loop ended before the exit command";
}

TEST_F(NoticeBoxWin32, AnotherProgramsBoxWithTheSameCaptionIsLeftAlone) {
    ScratchRegistry scratch;  // a temporary directory
    SetEnvironment(kChildVariable, scratch.Dir().c_str());
    ChildProcess child;
    bool started = child.Start({});
    SetEnvironment(kChildVariable, nullptr);
    ASSERT_TRUE(started);
    HWND foreign = nullptr;
    for (int i = 0; i < 200 && !foreign; ++i) {
        // Any visible "注意" box that is not ours belongs to the child.
        HWND found = nullptr;
        EnumWindows(MatchForeignBox, reinterpret_cast<LPARAM>(&found));
        foreign = found;
        if (!foreign) Sleep(50);
    }
    ASSERT_NE(foreign, nullptr) << "the other program's box did not appear";

    CloseNoticeBoxes();
    Sleep(300);
    EXPECT_TRUE(IsWindow(foreign));
    EXPECT_EQ(child.Wait(0), -1) << "the other program's box was ended";

    PostMessageA(foreign, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(child.Wait(10000), IDOK);
}

// The earlier box is gone before the next one opens, so boxes replace each
// other rather than pile up.
TEST_F(NoticeBoxWin32, TwoNoticeBoxesInARowReplaceEachOther) {
    std::atomic<DWORD> firstThread{0};
    std::atomic<bool> firstDone{false};
    std::thread first([&] {
        firstThread = GetCurrentThreadId();
        ShowNoticeBox("第一个");
        firstDone = true;
    });
    while (!firstThread) Sleep(1);
    HWND firstBox = WaitForBox(GetCurrentProcessId(), firstThread);
    ASSERT_NE(firstBox, nullptr);
    EXPECT_EQ(TextOfBox(firstBox), "第一个");

    std::atomic<DWORD> secondThread{0};
    std::atomic<bool> firstGoneBeforeSecond{false};
    std::atomic<bool> secondDone{false};
    std::thread second([&] {
        secondThread = GetCurrentThreadId();
        CloseNoticeBoxes();
        firstGoneBeforeSecond = !IsWindow(firstBox);
        ShowNoticeBox("第二个");
        secondDone = true;
    });
    while (!secondThread) Sleep(1);
    HWND secondBox = WaitForBox(GetCurrentProcessId(), secondThread);
    ASSERT_NE(secondBox, nullptr);
    EXPECT_EQ(TextOfBox(secondBox), "第二个");
    EXPECT_TRUE(firstGoneBeforeSecond.load());
    first.join();
    EXPECT_TRUE(firstDone.load());
    EXPECT_FALSE(secondDone.load());

    CloseNoticeBoxes();
    second.join();
    EXPECT_TRUE(secondDone.load());
}

TEST_F(NoticeBoxWin32, ServiceModeShowsNothing) {
    SetNoticeBoxesSuppressed(true);
    ShowNoticeBox("x");  // would block for ever if shown
    SetNoticeBoxesSuppressed(false);
    BoxSearch search{GetCurrentProcessId(), 0};
    EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
    EXPECT_EQ(search.Found, nullptr);
}
}  // namespace
