// Commands, timers and tray notifications of the hidden main window.
#include "ui/main_window.h"

#include <cstdio>
#include <mutex>

#include "core/text_format.h"
#include "core/update_tables.h"
#include "os/clock.h"
#include "os/desktop_host.h"
#include "os/process_services.h"
#include "os/tray_shell.h"
#include "os/web_page.h"
#include "engine/download_offer.h"
#include "core/event_log.h"
#include "engine/settings_reload.h"
#include "engine/worker_threads.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "ui/about_window.h"
#include "ui/accounts_window.h"
#include "ui/log_window.h"
#include "ui/properties_window.h"
#include "ui/tray.h"

namespace {
constexpr uint32_t kVersionInterval = 86400000;  // one day
constexpr uint32_t kEnableUpdateDelay = 1000;
constexpr uint32_t kEnableVersionDelay = 2000;

bool VersionCheckOn() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return Prefs.VersionCheck != 0;
}

void ShowDisabledBox() { OsShowMessageBox("Skyvane Client 被禁用,不能使用该功能!", "注意"); }

}  // namespace

void EnableClient() {
    uint32_t window = OsDesktopMainWindow();
    SetDisabled(window, 0);
    ArmTimer(IDT_UPDATE, kEnableUpdateDelay);
    if (VersionCheckOn()) ArmTimer(IDT_VERSION, kEnableVersionDelay);
    SetFlashing(FailureShown != 0);
    LogEvent(10, LoadText(IDS_CLIENT_ENABLED).c_str());
}

void DisableClient() {
    SetDisabled(OsDesktopMainWindow(), 1);
    StopTimer(IDT_UPDATE);
    StopTimer(IDT_VERSION);
    SetFlashing(false);
    LogEvent(10, LoadText(IDS_CLIENT_DISABLED).c_str());
}

void ResetTimers() {
    StopTimer(IDT_UPDATE);
    StopTimer(IDT_VERSION);
    if (!Disabled) {
        uint32_t interval = DefaultInterval();
        ArmTimer(IDT_UPDATE, interval);
        if (VersionCheckOn()) ArmTimer(IDT_VERSION, kVersionInterval);
        int32_t accounts;
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            accounts = Prefs.AccountCount;
        }
        // After OK in a settings window the user learns when the update goes.
        OsLocalTimeParts t{};
        if (accounts > 0 && OsBreakDownLocalTime(OsNow() + static_cast<int32_t>(interval / 1000), t)) {
            char at[16];
            std::snprintf(at, sizeof at, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
            LogEvent(1, FormatTextId(IDS_NEXT_UPDATE, DecimalText(static_cast<int32_t>(interval / 1000)).c_str(), at)
                            .c_str());
        }
    }
    LogEvent(LogVerbose, LoadText(IDS_TIMERS_RESET).c_str());
}

void ResumeAutoUpdate() {
    std::lock_guard<std::mutex> lock(FailureReportLock());
    FailureShown = 0;
    SetFlashing(false);
    SetTrayState(OsDesktopMainWindow(), TrayDefault, nullptr);
}

void ForceUpdateCommand() {
    NotDueCount = 0;
    if (Disabled) {
        ShowDisabledBox();
        return;
    }
    NotifyForced = 1;
    NotifyOncePending = 1;
    // A running pass sees the two flags; a second one is not started.
    if (PassIdle) StartUpdateThread(Forced);
}

void OfflineCommand() {
    if (Disabled) {
        ShowDisabledBox();
        return;
    }
    NotifyOffline = 1;
    StartUpdateThread(Offline);
}

void UpgradeCommand() {
    ManualCommandBusy = 1;
    StopTimer(IDT_UPDATE);
    StopTimer(IDT_VERSION);
    LogEvent(1, LoadText(IDS_MANUAL_UPDATE).c_str());
    StartUpdateThread(Manual);
    OpenDownloadPage();
    ManualCommandBusy = 0;
}

void PropertiesCommand() { ShowPropertiesWindow(); }
void AccountsCommand() { ShowAccountsWindow(); }
void AboutCommand() { ShowAboutWindow(); }

void OpenLogWindowCommand() { OpenLogWindow(true); }

std::string DownloadPageUrl() { return DownloadPageAddress(); }
std::string SupportPageUrl() { return MakerWebAddress("/support/skyvane/"); }

void OpenDownloadPage() { OsOpenWebPage(0, DownloadPageUrl()); }
void OpenSupportPage() { OsOpenWebPage(OsDesktopMainWindow(), SupportPageUrl()); }

void MainWindowCommand(int32_t id) {
    switch (id) {
        case IDM_PROPERTIES: PropertiesCommand(); break;
        case IDM_HELP: OpenSupportPage(); break;
        case IDM_ABOUT: AboutCommand(); break;
        case IDM_EXIT: OsDesktopPostQuit(); break;
        case IDM_DISABLE:
            if (Disabled)
                EnableClient();
            else
                DisableClient();
            break;
        case IDM_UPGRADE: UpgradeCommand(); break;
        case IDM_ACCOUNTS: AccountsCommand(); break;
        case IDM_AUTO_UPDATE: ResumeAutoUpdate(); break;
        case IDM_LOG: OpenLogWindowCommand(); break;
        case IDM_FORCE_UPDATE: ForceUpdateCommand(); break;
        case IDM_OFFLINE: OfflineCommand(); break;
        case IDM_RELOAD_SETTINGS: RequestSettingsReload(); break;
        default: break;
    }
}

void MainWindowTimer(int32_t id) {
    // A pass thread's request to arm may have crossed a disable on its way
    // to the main thread: such a timer ends at its first expiry.
    if ((id == IDT_UPDATE || id == IDT_VERSION) && Disabled != 0) {
        StopTimer(id);
        return;
    }
    switch (id) {
        case IDT_UPDATE:
            // Adding again brings back an icon lost when the shell restarted.
            RefreshTrayIcon(OsDesktopMainWindow());
            StopTimer(IDT_UPDATE);
            StartUpdateThread(Automatic);
            break;
        case IDT_FLASH:
            // Flashing shows a failure not yet acknowledged. A flash request
            // of a pass that was overtaken by the acknowledgement (the
            // request posted, the stop made at once) ends here.
            if (FailureShown == 0) {
                StopTimer(IDT_FLASH);
                break;
            }
            FlashIcon = FlashIcon == IDI_ENABLED ? IDI_FAILED : IDI_ENABLED;
            SetTrayState(OsDesktopMainWindow(), TrayFailed, nullptr);
            break;
        case IDT_VERSION:
            StopTimer(IDT_VERSION);
            if (VersionCheckOn()) StartVersionCheckThread();
            break;
        case IDT_RELOAD: RetrySettingsReload(); break;
        default: break;
    }
}

void MainWindowTrayNotify(uint32_t mouseMessage) {
    if (mouseMessage == TrayLeftDoubleClick)
        OpenLogWindowCommand();
    else if (mouseMessage == TrayRightButtonDown)
        ShowTrayMenu(OsDesktopMainWindow());
    else
        return;
    // Looking at the tray acknowledges a failed pass; a pass reporting its
    // failure right now finishes the report first.
    std::lock_guard<std::mutex> lock(FailureReportLock());
    if (FailureShown) {
        SetTrayState(OsDesktopMainWindow(), TrayDefault, nullptr);
        SetFlashing(false);
        FailureShown = 0;
    }
}

void MainWindowShellRestarted() { RefreshTrayIcon(OsDesktopMainWindow()); }
