// The notice box on POSIX: the text goes to standard error as UTF-8 and
// nothing waits; service mode writes nothing; a front end with a screen of
// its own takes the notice instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notice_box.h"
#include "support/test_front_end.h"

TEST(NoticeBoxPosix, TextGoesToStandardErrorAsUtf8) {
    SetNoticeBoxesSuppressed(false);
    testing::internal::CaptureStderr();
    ShowNoticeBox("通信原因导致更新失败");  // GBK bytes inside the program
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("\xe9\x80\x9a\xe4\xbf\xa1\xe5\x8e\x9f\xe5\x9b\xa0\xe5\xaf\xbc\xe8\x87\xb4\xe6\x9b\xb4\xe6\x96\xb0\xe5\xa4\xb1\xe8\xb4\xa5\x0a"));

    SetNoticeBoxesSuppressed(true);
    testing::internal::CaptureStderr();
    ShowNoticeBox("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SetNoticeBoxesSuppressed(false);
}

TEST(NoticeBoxPosix, AFrontEndWithItsOwnScreenTakesTheNotice) {
    SetNoticeBoxesSuppressed(false);
    std::vector<std::string> shown;
    int closes = 0;
    {
        TestFrontEnd frontEnd;
        frontEnd.OnShowNotice = [&](const char* text) {
            shown.push_back(text);
            return true;
        };
        frontEnd.OnCloseNotices = [&] { ++closes; };
        testing::internal::CaptureStderr();
        ShowNoticeBox("a");
        ShowNoticeBox(nullptr);
        CloseNoticeBox();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        // Service mode: not even the front end's own screen.
        SetNoticeBoxesSuppressed(true);
        ShowNoticeBox("b");
        SetNoticeBoxesSuppressed(false);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(closes, 1);

    // A front end that declines leaves the notice to the system's box.
    TestFrontEnd declining;
    declining.OnShowNotice = [](const char*) { return false; };
    testing::internal::CaptureStderr();
    ShowNoticeBox("c");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "c\n");
}
