// The about window and the splash window: the product, its version and its
// picture.
#include "ui/about_window.h"

#include "core/update_tables.h"
#include "core/product.h"
#include "core/load_text.h"
#include "resources/resource.h"

DialogControls* AboutWindow = nullptr;
DialogControls* SplashWindow = nullptr;

namespace {
// The text of 1007 is built in a buffer of this size.
constexpr size_t kProductTextBuffer = 128;
// The picture is 480 x 280 pixels in the window's top-left corner.
constexpr int32_t kSplashLeftOfCentre = 240;
constexpr int32_t kSplashAboveCentre = 150;
constexpr int32_t kSplashWidth = 640;
constexpr int32_t kSplashHeight = 410;

class AboutLogic : public DialogLogic {
public:
    void Initialise(DialogControls& d) override {
        AboutWindow = &d;
        d.SetText(IDC_ABOUT_PRODUCT, AboutProductText());
        // The home page lies on the maker's web server, wherever that is configured.
        d.SetText(IDC_ABOUT_HOME_PAGE, MakerWebAddress("/skyvane/"));
    }
    void Command(DialogControls& d, int32_t id, int32_t) override {
        if (id == IDOK || id == IDCANCEL) d.DestroyWindow();
    }
    void Destroyed() override { AboutWindow = nullptr; }
};

class SplashLogic : public DialogLogic {
public:
    void Destroyed() override { SplashWindow = nullptr; }
    // A picture, nothing to type into.
    bool RoutesDialogKeys() const override { return false; }
};

AboutLogic g_about;
SplashLogic g_splash;
}  // namespace

std::string AboutProductText() {
    std::string text = LoadText(IDS_PRODUCT_TITLE) + " 版本号: " + ProductVersion;
    if (text.size() > kProductTextBuffer - 1) text.resize(kProductTextBuffer - 1);
    return text;
}

void ShowAboutWindow() {
    if (!AboutWindow) CreateDialogWindow(IDD_ABOUT, g_about);
    if (AboutWindow) AboutWindow->ShowWindow(true);
}

void ShowSplashWindow() {
    if (!SplashWindow) SplashWindow = CreateDialogWindow(IDD_SPLASH, g_splash);
    DialogFrontEnd* frontEnd = CurrentDialogFrontEnd();
    if (!SplashWindow || !frontEnd) return;
    int32_t width = 0;
    int32_t height = 0;
    frontEnd->ScreenSize(width, height);
    SplashWindow->MoveWindow(width / 2 - kSplashLeftOfCentre, height / 2 - kSplashAboveCentre, kSplashWidth,
                             kSplashHeight);
    SplashWindow->ShowWindow(true);
}

void DestroySplashWindow() {
    if (SplashWindow) SplashWindow->DestroyWindow();
    SplashWindow = nullptr;
}
