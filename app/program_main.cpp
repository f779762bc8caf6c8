// The entry of every process mode, and the desktop program's start-up,
// message loop and shutdown.
#include "app/program_main.h"

#include <vector>

#include "core/pass_state.h"
#include "core/text_format.h"
#include "engine/version_check.h"
#include "os/desktop_host.h"
#include "os/named_mutex.h"
#include "os/os_version.h"
#include "os/process_services.h"
#include "os/registry.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "engine/settings_reload.h"
#include "app/service_mode.h"
#include "app/uninstall.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_check.h"
#include "settings/settings_persistence.h"
#include "ui/about_window.h"
#include "ui/accounts_window.h"
#include "ui/control_requests.h"
#include "ui/main_window.h"
#include "ui/properties_window.h"
#include "ui/tray.h"

// Chooses between an uninstall run, a service run and the desktop client, with the desktop as the
// fallback whenever the service route does not apply. DesktopStartup carries the desktop client's
// whole life: it acquires its resources step by step, stays in the message loop and then releases
// them through Shutdown. A step that fails ends the start early. Since ProgramMain returns 0 in
// every case, the outcome is left in two file-level variables, which callers read through the
// accessor functions after it has returned.
void* ProgramInstance = nullptr;

namespace {
constexpr const char* kProductName = ProductName;
constexpr const char* kProductVersion = ProductVersion;
constexpr char kProductKey[] = "Software\\Quillon Inc\\Skyvane";

int g_startupFailure = 0;
bool g_signalledPrevious = false;
// Only opened here; the version check takes it by name.
OsNamedMutex VersionCheckMutex = nullptr;

// Called before the main window is created, so no event of that window can arrive without a
// handler.
void InstallMainWindow() {
    OsDesktopHandlers handlers;
    handlers.Command = MainWindowCommand;
    handlers.Timer = MainWindowTimer;
    handlers.TrayNotify = MainWindowTrayNotify;
    handlers.ShellRestarted = MainWindowShellRestarted;
    handlers.Request = AnswerControlRequest;
    handlers.Refused = [](const std::string& message) { LogEvent(LogAlert, message.c_str()); };
    OsDesktopSetHandlers(handlers);
}

void LogText(int32_t flags, int id) { LogEvent(flags, LoadText(id).c_str()); }

// Without administrative rights the machine's settings cannot be written; the
// user is told so instead of seeing changes vanish.
void WarnIfSettingsReadOnly() {
    OsRegKey raw = nullptr;
    // Creating the key doubles as the test for write access. Only a denied access gives the
    // warning; other errors pass silently here.
    if (OsRegCreateKey(OsRegLocalMachine(), kProductKey, raw) == OsRegAccessDenied) {
        LogEvent(LogAlert,
                 "The settings cannot be saved: this user may not change HKEY_LOCAL_MACHINE\\Software\\Quillon "
                 "Inc\\Skyvane. Start Skyvane as administrator to change them.");
        return;
    }
    if (raw) OsRegCloseKey(raw);
}

// Only records and logs the failed step. The caller must undo what it has already acquired and
// return.
void StartupFailed(int id) {
    g_startupFailure = id;
    LogText(LogVerbose, id);
}

// Runs after the message loop but before the main window is destroyed, because removing the tray
// icon needs that window. The early returns of DesktopStartup do not come through here, so this
// may assume that every start-up step was done.
void Shutdown() {
    RemoveTrayIcon(OsDesktopMainWindow());
    OsDesktopStopTimer(IDT_UPDATE);
    OsDesktopStopTimer(IDT_FLASH);
    OsDesktopStopTimer(IDT_VERSION);
    OsCloseNamedMutex(VersionCheckMutex);
    VersionCheckMutex = nullptr;
    SaveSettings();
    UnloadDialUpLibrary();
    std::string closing = FormatTextId(IDS_TERMINATED, kProductName);
    LogEvent(1, kProductName, closing.c_str());
    OsComUninitialize();
}
}  // namespace

// Version 5.1 on the NT platform gives 1, version 4.0 gives 0, and a null record gives -1.
int ServiceCapableVersion(const OsVersionRecord* record) {
    if (!record) return -1;
    return record->PlatformId == OsPlatformNt && record->Major > 4 ? 1 : 0;
}

int IsServiceCapableOs() {
    OsVersionRecord record;
    return ServiceCapableVersion(OsGetVersionRecord(record) ? &record : nullptr);
}

int ReadStartDisabled() {
    OsRegKey raw = nullptr;
    if (OsRegOpenKey(OsRegLocalMachine(), kProductKey, OsRegAccess::Read, raw) != OsRegOk) return -1;
    OsRegKeyHandle key(raw);
    uint32_t type = 0;
    uint32_t size = 0;
    // A first query without a buffer asks for the size only, which is why a "more data" result is
    // accepted as well. A missing value ends in -1.
    int32_t result = OsRegQueryValue(key.Get(), "StartDisabled", &type, nullptr, &size);
    if (result != OsRegOk && result != OsRegMoreData) return -1;
    if (size == 0) return 0;
    std::vector<unsigned char> data(size);
    // The value may change between the two queries, so the result and size are checked again
    // before the first byte is read.
    if (OsRegQueryValue(key.Get(), "StartDisabled", &type, data.data(), &size) != OsRegOk || size == 0) return -1;
    // Only the first byte counts, whatever the value's type.
    return data[0] == 1 ? 1 : 0;
}

int DesktopStartupFailure() { return g_startupFailure; }
bool DesktopStartupFoundRunningInstance() { return g_signalledPrevious; }

void DesktopStartup(void*, void* previousInstance) {
    // Both results are reset, so they describe this start and not an earlier one in the same
    // process.
    g_startupFailure = 0;
    g_signalledPrevious = false;
    SetLogFilePath(DefaultLogFilePath());
    if (!previousInstance && !OsDesktopRegisterClass()) {
        StartupFailed(IDS_NO_WINDOW_CLASS);
        return;
    }
    // Tried before this process has a main window of its own. When an instance takes the command,
    // this start ends with the failure id still 0.
    if (OsDesktopPostToRunningInstance(IDM_LOG)) {
        LogText(LogVerbose, IDS_SIGNALLED_PREVIOUS);
        g_signalledPrevious = true;
        return;
    }
    InstallMainWindow();
    if (!OsDesktopCreateMainWindow()) {
        StartupFailed(IDS_NO_WINDOW);
        return;
    }
    VersionCheckMutex = OsCreateNamedMutex(VersionCheckMutexName);
    if (!VersionCheckMutex) {
        StartupFailed(IDS_NO_MUTEX);
        // The window already exists at this point and is the only thing to undo; COM and the
        // settings come later.
        OsDesktopDestroyMainWindow();
        return;
    }
    OsComInitialize();
    LogText(LogVerbose, IDS_INITIALISED);
    LoadDialUpLibrary();
    InitSettings();
    WarnIfSettingsReadOnly();
    LogSettingsProblems();
    uint32_t window = OsDesktopMainWindow();
    RefreshTrayIcon(window);
    OsLowerCurrentThreadPriority();
    std::string started = FormatTextId(IDS_STARTED_VERSION, kProductName, kProductVersion);
    LogEvent(1, started.c_str());
    // Only an explicit 1 disables the client; -1, an unreadable value, leaves it enabled.
    if (ReadStartDisabled() == 1) DisableClient();
    int32_t accounts;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        accounts = Prefs.AccountCount;
    }
    // Posted rather than called, so the accounts window opens once the message loop below is
    // running.
    if (accounts < 1) OsDesktopPostCommand(IDM_ACCOUNTS);
    OsDesktopRunMessageLoop();
    Shutdown();
    OsDesktopDestroyMainWindow();
}

void RunDesktop(void* instance, void* previousInstance) {
    // The wait is for the picture to be seen: none where no splash is shown.
    ShowSplashWindow();
    if (SplashWindow) {
        OsSleepMs(500);
        DestroySplashWindow();
    }
    DesktopStartup(instance, previousInstance);
}

int ProgramMain(void* instance, void* previousInstance, const char* commandLine, int,
                const ServiceTimings& service) {
    ProgramInstance = instance;
    SetLogFilePath(DefaultLogFilePath());
    // Tested before InstallService, otherwise an uninstall run would first register the service it
    // is meant to remove.
    if (commandLine && *commandLine && IsUninstallCommand(commandLine)) {
        RunUninstallMode();
        return 0;
    }
    // An unreadable version (-1) is treated like an old system. InstallService also returns true
    // when the service already exists, so normal starts pass this point too.
    if (IsServiceCapableOs() <= 0 || !InstallService()) {
        RunDesktop(instance, previousInstance);
        return 0;
    }
    if (RunServiceDispatcher(service)) return 0;
    // Started by a user: the service instance gives way to the desktop program.
    if (!StopService()) {
        AppendLogFileLine("Stop Server Fail");
        RemoveService();
    }
    RunDesktop(instance, previousInstance);
    return 0;
}
