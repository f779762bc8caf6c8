// The fakes behind UiFixture.
#include "ui_fixture.h"
#include "ui/accounts_window.h"
#include "ui/properties_window.h"

#include <mutex>

#include "core/load_text.h"
#include "os_fake/fake_log.h"
#include "os_fake/tray_shell_fake.h"

void (*UiFixture::onPassStart)(PassKind kind) = nullptr;

namespace {
void Add(const std::string& event) { FakeOsLog(event); }

void Arm(TimerId id, uint32_t ms) { Add("arm " + std::to_string(id) + " " + std::to_string(ms)); }
void Stop(TimerId id) { Add("stop " + std::to_string(id)); }
void HookTray(TrayState state, const char*) { Add("hook-tray " + std::to_string(state)); }

void Pass(PassKind kind) {
    if (UiFixture::onPassStart) UiFixture::onPassStart(kind);
    Add("pass " + std::to_string(kind));
}
void VersionThread() { Add("version-thread"); }
void Box(const char* text, const char* caption) { Add(std::string("box ") + caption + "|" + text); }
void Page(uint32_t owner, const std::string& url) { Add("page " + std::to_string(owner) + " " + url); }
void Quit() { Add("quit"); }
void Post(int32_t id) { Add("post " + std::to_string(id)); }
uint32_t Window() { return UiFixture::kWindow; }

void LogWindow(bool show) { Add(show ? "log-window" : "log-window hidden"); }
void Properties() { Add("properties"); }
void Accounts() { Add("accounts"); }
void About() { Add("about"); }
}  // namespace

std::vector<std::string> UiFixture::Events() { return FakeOsLines(); }
void UiFixture::ClearEvents() { ClearFakeOsLines(); }

std::vector<std::string> UiFixture::Only(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& e : FakeOsLines())
        for (const char* p : prefixes)
            if (e.rfind(p, 0) == 0) {
                out.push_back(e);
                break;
            }
    return out;
}

void UiFixture::SetUp() {
    ResetPassFlags();
    ResetTrayForTests();
    ResetEventLogForTests();
    VerboseLogging = true;
    onPassStart = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        SetPreferenceDefaults(Prefs);
        Prefs.ShowTrayIcon = 1;
        Prefs.VersionCheck = 1;
        Prefs.Connection = 1;
    }
    ResetFakeTray();
    frontEnd_ = std::make_unique<TestFrontEnd>();
    frontEnd_->OnArmTimer = Arm;
    frontEnd_->OnStopTimer = Stop;
    frontEnd_->OnTrayState = HookTray;
    // The open settings windows hear the engine as in the desktop program.
    frontEnd_->OnStatusChanged = [](int index, const char*) { AccountsStatusChanged(index); };
    frontEnd_->OnUpdateCleared = AccountsUpdateCleared;
    frontEnd_->OnDonatorCleared = PropertiesDonatorCleared;
    MainWindowCalls calls;
    calls.StartUpdateThread = Pass;
    calls.StartVersionCheckThread = VersionThread;
    calls.ShowMessageBox = Box;
    calls.OpenWebPage = Page;
    calls.PostQuit = Quit;
    calls.MainWindow = Window;
    calls.PostCommand = Post;
    SetMainWindowCalls(calls);
    DesktopWindowHooks windows;
    windows.OpenLog = LogWindow;
    windows.ShowProperties = Properties;
    windows.ShowAccounts = Accounts;
    windows.ShowAbout = About;
    SetDesktopWindowHooks(windows);
    ClearEvents();
}

void UiFixture::TearDown() {
    ResetFakeTray();
    frontEnd_.reset();
    SetMainWindowCalls(MainWindowCalls{});
    SetDesktopWindowHooks(DesktopWindowHooks{});
    VerboseLogging = false;
    ResetPassFlags();
    ResetTrayForTests();
}

std::string Text(int id) { return LoadText(id); }
