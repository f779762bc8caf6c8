// The fakes behind UiFixture.
#include "ui_fixture.h"
#include "ui/accounts_window.h"
#include "ui/properties_window.h"

#include <mutex>

#include "core/load_text.h"

bool UiFixture::menuLoads = true;
void (*UiFixture::onPassStart)(PassKind kind) = nullptr;

namespace {
std::mutex g_lock;
std::vector<std::string> g_events;

void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.push_back(event);
}

struct FakeMenu {};
FakeMenu g_menu;

int32_t Notify(uint32_t operation, const OsNotifyIconRecord& record) {
    Add("notify " + std::to_string(operation) + " icon=" + std::to_string(record.hIcon) + " tip=" + record.szTip);
    return 1;
}
// Icon "handles" are the ids themselves; only the program's icons exist.
uint32_t LoadIcon(int32_t id) { return (id >= 124 && id <= 128) ? static_cast<uint32_t>(id) : 0; }
void DestroyIcon(uint32_t icon) { Add("destroy-icon " + std::to_string(icon)); }
OsMenu LoadMenu(int32_t id) {
    Add("menu-load " + std::to_string(id));
    return UiFixture::menuLoads ? reinterpret_cast<OsMenu>(&g_menu) : nullptr;
}
void DestroyMenu(OsMenu) { Add("menu-destroy"); }
void SetDefault(OsMenu, int32_t id) { Add("menu-default " + std::to_string(id)); }
void SetEnabled(OsMenu, int32_t id, bool on) { Add("menu-enable " + std::to_string(id) + " " + (on ? "1" : "0")); }
void SetText(OsMenu, int32_t id, const std::string& text) { Add("menu-text " + std::to_string(id) + " " + text); }
void Track(OsMenu, uint32_t window) { Add("menu-track " + std::to_string(window)); }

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

std::vector<std::string>& UiFixture::Events() { return g_events; }

std::vector<std::string> UiFixture::Only(std::initializer_list<const char*> prefixes) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::vector<std::string> out;
    for (const std::string& e : g_events)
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
    menuLoads = true;
    onPassStart = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        SetPreferenceDefaults(Prefs);
        Prefs.ShowTrayIcon = 1;
        Prefs.VersionCheck = 1;
        Prefs.Connection = 1;
    }
    TrayShellCalls shell;
    shell.NotifyIcon = Notify;
    shell.LoadIcon = LoadIcon;
    shell.DestroyIcon = DestroyIcon;
    shell.LoadMenu = LoadMenu;
    shell.DestroyMenu = DestroyMenu;
    shell.SetDefaultItem = SetDefault;
    shell.SetItemEnabled = SetEnabled;
    shell.SetItemText = SetText;
    shell.TrackMenu = Track;
    SetTrayShellCalls(shell);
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
    SetTrayShellCalls(TrayShellCalls{});
    frontEnd_.reset();
    SetMainWindowCalls(MainWindowCalls{});
    SetDesktopWindowHooks(DesktopWindowHooks{});
    VerboseLogging = false;
    ResetPassFlags();
    ResetTrayForTests();
}

std::string Text(int id) { return LoadText(id); }
