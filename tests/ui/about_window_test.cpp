// The about and splash windows through the in-memory dialog: the product
// text, one about window at a time, the splash placement.
#include "ui/about_window.h"

#include <gtest/gtest.h>

#include "core/update_tables.h"
#include "resources/resource.h"
#include "ui/main_window.h"
#include "ui/memory_dialog.h"

namespace {
// Drives the about and splash windows on a front end held in memory and reads back their texts,
// visibility and placement. The open windows are kept in the globals AboutWindow and SplashWindow,
// so TearDown closes what a test left open before it can reach the next one. The last test does
// without the fixture, because it takes the front end away.
class AboutWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (AboutWindow) AboutWindow->DestroyWindow();
        DestroySplashWindow();
    }
    ScopedMemoryFrontEnd screen;
};

TEST_F(AboutWindowTest, ShowsTheProductTitleWithTheVersionAndTheHomePage) {
    MainWindowCommand(IDM_ABOUT);
    MemoryDialog* about = screen->Window(IDD_ABOUT);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(AboutWindow, about);
    EXPECT_TRUE(about->WindowVisible());
    // 2.7.0 here, while requests and the version check say 2.6.0.
    EXPECT_EQ(about->Text(IDC_ABOUT_PRODUCT), "Skyvane动态DNS更新器 版本号: 2.7.0");
    EXPECT_EQ(about->Text(IDC_ABOUT_HOME_PAGE), MakerWebAddress("/skyvane/"));
    // rfind with position 0 looks only at the start, so this asks whether the address begins with
    // the scheme.
    EXPECT_EQ(about->Text(IDC_ABOUT_HOME_PAGE).rfind("http://", 0), 0u);
    EXPECT_FALSE(about->Text(IDC_ABOUT_CREDIT).empty());
}

TEST_F(AboutWindowTest, TwoCommandsOpenOneWindowAndClosingLetsTheNextOpenANewOne) {
    MainWindowCommand(IDM_ABOUT);
    MemoryDialog* first = screen->Window(IDD_ABOUT);
    ASSERT_NE(first, nullptr);
    // Hidden first, so that the visibility check below proves that the second command brought the
    // existing window back.
    first->ShowWindow(false);
    MainWindowCommand(IDM_ABOUT);
    EXPECT_EQ(screen->Created(IDD_ABOUT), 1);
    EXPECT_TRUE(first->WindowVisible());

    for (int close : {IDOK, IDCANCEL}) {
        MemoryDialog* open = screen->Window(IDD_ABOUT);
        ASSERT_NE(open, nullptr);
        open->Click(1004);  // not a command of this window
        EXPECT_FALSE(open->Destroyed());
        open->Click(close);
        EXPECT_TRUE(open->Destroyed()) << close;
        EXPECT_EQ(AboutWindow, nullptr);
        MainWindowCommand(IDM_ABOUT);
    }
    // One window from the start and one after each of the two closings make three; the last is
    // left to TearDown.
    EXPECT_EQ(screen->Created(IDD_ABOUT), 3);
}

TEST_F(AboutWindowTest, TheSplashSitsInTheMiddleOfTheScreen) {
    ShowSplashWindow();
    MemoryDialog* splash = screen->Window(IDD_SPLASH);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(SplashWindow, splash);
    EXPECT_TRUE(splash->WindowVisible());
    MemoryDialog::Rect at = splash->Placement();
    EXPECT_EQ(at.X, 272);
    EXPECT_EQ(at.Y, 234);
    EXPECT_EQ(at.Width, 640);
    EXPECT_EQ(at.Height, 410);
    DestroySplashWindow();
    // The dialog object is read after its window has ended, so the screen has to keep destroyed
    // dialogs.
    EXPECT_TRUE(splash->Destroyed());
    EXPECT_EQ(SplashWindow, nullptr);

    // Integer halves of an odd screen.
    screen->screenWidth = 801;
    screen->screenHeight = 601;
    ShowSplashWindow();
    // Looked up again, since the earlier pointer belongs to the destroyed splash.
    at = screen->Window(IDD_SPLASH)->Placement();
    // 801 / 2 and 601 / 2 drop the remainder and give 400 and 300, so the corner is expected at
    // 160, 150.
    EXPECT_EQ(at.X, 400 - 240);
    EXPECT_EQ(at.Y, 300 - 150);
}

TEST(AboutWithoutFrontEnd, NoWindowsAndNoSplash) {
    // With no front end to create dialogs, both calls must return quietly and leave the globals
    // null.
    SetDialogFrontEnd(nullptr);
    ShowAboutWindow();
    ShowSplashWindow();
    EXPECT_EQ(AboutWindow, nullptr);
    EXPECT_EQ(SplashWindow, nullptr);
}
}  // namespace
