// The notice box on POSIX: the text goes to standard error as UTF-8 and
// nothing waits; service mode writes nothing.
#include <gtest/gtest.h>

#include "core/notice_box.h"

TEST(NoticeBoxPosix, TextGoesToStandardErrorAsUtf8) {
    SetNoticeBoxHooks(NoticeBoxHooks{});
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
