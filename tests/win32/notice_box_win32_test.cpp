// The system's notice box on Windows: an owner-less box captioned "注意" that
// blocks its thread until CloseNoticeBox ends it from another thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/notice_box.h"

TEST(NoticeBoxWin32, BlocksItsThreadUntilClosedFromAnother) {
    SetNoticeBoxHooks(NoticeBoxHooks{});
    SetNoticeBoxesSuppressed(false);
    std::atomic<bool> done{false};
    std::thread pass([&] {
        ShowNoticeBox("通信原因导致更新失败");
        done = true;
    });
    HWND box = nullptr;
    for (int i = 0; i < 100 && !box; ++i) {
        Sleep(100);
        box = FindWindowA(nullptr, "注意");
    }
    ASSERT_NE(box, nullptr) << "no box titled 注意";
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_FALSE(done.load());
    for (int i = 0; i < 100 && !done; ++i) {
        CloseNoticeBox();
        Sleep(100);
    }
    EXPECT_TRUE(done.load());
    pass.join();
}

TEST(NoticeBoxWin32, ServiceModeShowsNothing) {
    SetNoticeBoxHooks(NoticeBoxHooks{});
    SetNoticeBoxesSuppressed(true);
    ShowNoticeBox("x");  // would block for ever if shown
    SetNoticeBoxesSuppressed(false);
    EXPECT_EQ(FindWindowA(nullptr, "注意"), nullptr);
}
