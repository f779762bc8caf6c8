// The fakes behind UiFixture.
#include "ui_fixture.h"
#include "ui/accounts_window.h"
#include "ui/properties_window.h"

#include "core/load_text.h"
#include "os/desktop_host.h"
#include "os_fake/desktop_host_fake.h"
#include "os_fake/fake_log.h"
#include "os_fake/tray_shell_fake.h"

namespace {
// Puts the main window and tray logic into a known state for each test and gathers what they do in
// one log. The timer and tray-state hooks write through Add to the same log as the OS fakes, so
// Events gives all of it in the order it happened. SetUp resets flags, preferences and fakes
// before it installs the front end, and TearDown removes the front end first.
void Add(const std::string& event) { FakeOsLog(event); }

void Arm(TimerId id, uint32_t ms) { Add("arm " + std::to_string(id) + " " + std::to_string(ms)); }
void Stop(TimerId id) { Add("stop " + std::to_string(id)); }
void HookTray(TrayState state, const char*) { Add("hook-tray " + std::to_string(state)); }
}  // namespace

std::vector<std::string> UiFixture::Events() { return FakeOsLines(); }
void UiFixture::ClearEvents() { ClearFakeOsLines(); }

std::vector<std::string> UiFixture::Only(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& e : FakeOsLines())
        for (const char* p : prefixes)
            if (e.rfind(p, 0) == 0) {
                // Taken once even if several prefixes match, thanks to the break. A prefix counts
                // only at the start: "notify" takes "notify 1 icon=124" but not "menu-text 40006".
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
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // The defaults come first, since they would overwrite the three values set below.
        SetPreferenceDefaults(Prefs);
        Prefs.ShowTrayIcon = 1;
        Prefs.VersionCheck = 1;
        Prefs.Connection = 1;
    }
    ResetFakeTray();
    ResetFakeDesktop();
    OsDesktopCreateMainWindow();
    frontEnd_ = std::make_unique<TestFrontEnd>();
    frontEnd_->OnArmTimer = Arm;
    frontEnd_->OnStopTimer = Stop;
    frontEnd_->OnTrayState = HookTray;
    // The open settings windows hear the engine as in the desktop program.
    frontEnd_->OnStatusChanged = [](int index, const char*) { AccountsStatusChanged(index); };
    frontEnd_->OnUpdateCleared = AccountsUpdateCleared;
    frontEnd_->OnDonatorCleared = PropertiesDonatorCleared;
    // Comes last, so that creating the window and the other setup steps leave no events for a test
    // to trip over.
    ClearEvents();
}

void UiFixture::TearDown() {
    frontEnd_.reset();
    ResetFakeTray();
    ResetFakeDesktop();
    VerboseLogging = false;
    ResetPassFlags();
    ResetTrayForTests();
}

std::string Text(int id) { return LoadText(id); }
