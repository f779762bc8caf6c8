// The service side of the program: install, stop and remove through the
// service manager, and the service run with its cooperative pause.
#include "app/service_mode.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "core/front_end.h"
#include "core/pass_state.h"
#include "core/text_format.h"
#include "engine/update_pass.h"
#include "os/log_file.h"
#include "os/paths.h"
#include "os/process_services.h"
#include "os/service_watch.h"
#include "os/worker_thread.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/notice_box.h"
#include "app/program_main.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "engine/worker_threads.h"
#include "settings/settings_check.h"
#include "settings/settings_persistence.h"
#include "ui/control_requests.h"
#include "ui/tray.h"

namespace {
// The rhythm the entry was given.
ServiceTimings g_timings;

// The stop event and the pause, shared by the control handler and the worker.
std::mutex g_lock;
std::condition_variable g_changed;
bool g_stopSignalled = false;
std::atomic<bool> g_running{false};
std::atomic<bool> g_paused{false};
// The settings changed outside: the worker loads them before its next pass.
std::atomic<bool> g_reload{false};

void SignalStop() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_stopSignalled = true;
    g_changed.notify_all();
}

bool StopSignalled() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_stopSignalled;
}

// Sleeps up to ms; a stop ends the sleep early. true when stopped.
bool SleepUnlessStopped(uint32_t ms) {
    std::unique_lock<std::mutex> lock(g_lock);
    return g_changed.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_stopSignalled; });
}

// Holds the worker while paused; a continue or a stop releases it at once.
void WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(g_lock);
    g_changed.wait(lock, [] { return !g_paused || g_stopSignalled; });
}

void ReleaseWorker() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_changed.notify_all();
}

std::mutex g_statusLock;
std::string g_statusText;  // the last pass's result, as the manager shows it

// The tray of a service is the status line its manager shows.
void ServiceTrayState(TrayState, const char* tooltip) {
    if (!tooltip) return;
    OsServiceSetStatusText(tooltip);
    std::lock_guard<std::mutex> lock(g_statusLock);
    g_statusText = tooltip;
}

std::atomic<bool> g_stopTold{false};

// Why the service stops, said once.
void LogStop(const char* why) {
    if (g_stopTold.exchange(true)) return;
    std::string text = std::string("The service stops: ") + why;
    LogEvent(LogAlert, text.c_str());
}

// What `skyvane status|update|pause|continue|reload|log|quit` ask the service.
std::string AnswerServiceRequest(const std::string& request) {
    if (request == "report") {
        std::string status;
        {
            std::lock_guard<std::mutex> lock(g_statusLock);
            status = g_statusText;
        }
        return std::string("ok\nservice: ") + (g_paused ? "paused" : "running") + " (process " +
               std::to_string(OsCurrentProcessId()) + ")" + (PassIdle ? "" : ", update pass running") +
               "\nlast pass: " + (status.empty() ? "none yet" : status) + "\n" + AccountsReport();
    }
    if (request == "log" || request == "passes") return AnswerControlRequest(request);
    if (request == "pause" || request == "disable") {
        if (g_paused) return "ok\nthe service is paused already\n";
        ServiceControl(OsServiceControlPause);
        return "ok\nthe service is paused: no update pass until continue\n";
    }
    if (request == "continue" || request == "enable") {
        if (!g_paused) return "ok\nthe service runs already\n";
        ServiceControl(OsServiceControlContinue);
        return "ok\nthe service runs again\n";
    }
    if (request == "reload") {
        ServiceControl(OsServiceControlParamChange);
        return "ok\nthe service loads the settings again before its next pass\n";
    }
    if (request == "update") {
        if (g_paused) return "fail\nthe service is paused (skyvane continue)\n";
        StartUpdateThread(Forced);
        return "ok\nforced update started\n";
    }
    if (request == "quit") {
        LogStop("asked by skyvane quit");
        ServiceControl(OsServiceControlStop);
        return "ok\nthe service stops\n";
    }
    return std::string();
}

// Nothing stands behind a service's windows: only its tray state is told.
class ServiceFrontEnd : public FrontEnd {
public:
    void ShowTrayState(TrayState state, const char* tooltip) override { ServiceTrayState(state, tooltip); }
};

void LogText(int32_t flags, int id) { LogEvent(flags, LoadText(id).c_str()); }

// Reports stopped with the error (a failed step's, or 0) and returns.
void FinishServiceMain(uint32_t exitCode) { ReportServiceStatus(OsServiceStopped, exitCode, 0, 0); }
}  // namespace

bool InstallService() {
    OsServiceHandle manager(OsServiceOpenManager());
    if (OsServiceHandle existing(OsServiceOpen(manager.Get(), ServiceName)); existing) return true;
    std::string path = OsModulePath();
    if (!manager || path.empty()) return false;
    OsServiceHandle created(OsServiceCreate(manager.Get(), ServiceName, "\"" + path + "\""));
    return static_cast<bool>(created);
}

bool StopService() {
    OsServiceHandle manager(OsServiceOpenManager());
    OsServiceHandle service(OsServiceOpen(manager.Get(), ServiceName));
    if (!service) return false;
    uint32_t state = 0;
    if (!OsServiceQueryState(service.Get(), state)) return false;
    if (state == OsServiceStopped) return true;
    return OsServiceSendControl(service.Get(), OsServiceControlStop);
}

bool RemoveService() {
    OsServiceHandle manager(OsServiceOpenManager());
    // Without the right to change services, only a service that is not
    // there counts as removed.
    if (!manager) return !OsServiceExists(ServiceName);
    OsServiceHandle service(OsServiceOpen(manager.Get(), ServiceName));
    if (!service) return true;
    uint32_t state = 0;
    if (!OsServiceQueryState(service.Get(), state)) return false;
    bool result = state == OsServiceStopped || OsServiceSendControl(service.Get(), OsServiceControlStop);
    if (result) result = OsServiceDelete(service.Get());
    return result;
}

bool RunServiceDispatcher(const ServiceTimings& timings) {
    g_timings = timings;
    return OsServiceRunDispatcher(ServiceName, ServiceMain);
}

bool ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t checkPoint, uint32_t waitHint) {
    OsServiceStatus status{state, state == OsServiceStartPending ? 0u : OsServiceAcceptsAll, exitCode, checkPoint,
                           waitHint};
    return OsServiceSetStatus(status);
}

void ServiceMain(int argc, char** argv) {
    if (argc < 1 || !argv || !argv[0] || !*argv[0]) return;
    // Cleared before the handler exists: a stop may arrive from then on, and
    // is never forgotten.
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_stopSignalled = false;
    }
    g_paused = false;
    g_stopTold = false;
    OsServiceStartStep(1);
    if (!OsServiceRegisterControlHandler(ServiceName, ServiceControl)) return;
    OsServiceStartStep(2);
    if (!ReportServiceStatus(OsServiceStartPending, 0, 1, 3000)) return FinishServiceMain(OsLastError());
    OsServiceStartStep(3);
    if (!ReportServiceStatus(OsServiceStartPending, 0, 2, 1000)) return FinishServiceMain(OsLastError());
    OsServiceStartStep(4);
    // Nobody is there to answer a box, and no window takes the tray's state.
    SetNoticeBoxesSuppressed(true);
    static ServiceFrontEnd frontEnd;
    InstallFrontEnd(&frontEnd);
    // Its journal holds the log lines.
    OsEchoLogLinesToStandardError(true);
    if (!OsStartLowPriorityThread(ServiceWorker, nullptr)) return FinishServiceMain(OsLastError());
    OsServiceStartStep(5);
    g_running = !StopSignalled();
    OsServiceStartStep(6);
    // A stop during the start ends it here, without a running report.
    if (!StopSignalled() && !ReportServiceStatus(OsServiceRunning, 0, 0, 0)) return FinishServiceMain(OsLastError());
    bool serving = OsServiceServeRequests(AnswerServiceRequest);
    if (!serving)
        LogEvent(LogAlert, "The control commands cannot reach the service: its instance socket is in use (a desktop "
                           "client runs for the same machine root?)");
    {
        std::unique_lock<std::mutex> lock(g_lock);
        g_changed.wait(lock, [] { return g_stopSignalled; });
    }
    if (serving) OsServiceStopServingRequests();
    FinishServiceMain(0);
}

void ServiceControl(uint32_t code) {
    switch (code) {
    case OsServiceControlStop:
        if (g_running) LogStop("asked by the service manager");
        ReportServiceStatus(OsServiceStopPending, 0, 1, 3000);
        g_running = false;
        SignalStop();
        break;
    case OsServiceControlPause:
        if (!g_running || g_paused) break;
        ReportServiceStatus(OsServicePausePending, 0, 1, 1000);
        g_paused = true;
        ReportServiceStatus(OsServicePaused, 0, 0, 0);
        break;
    case OsServiceControlContinue:
        if (!g_running || !g_paused) break;
        ReportServiceStatus(OsServiceContinuePending, 0, 1, 1000);
        g_paused = false;
        ReleaseWorker();
        ReportServiceStatus(OsServiceRunning, 0, 0, 0);
        break;
    case OsServiceControlParamChange:
        g_reload = true;
        break;
    default:
        // Interrogate and the rest: the last report stands. Shutdown: the
        // system ends the process.
        break;
    }
}

void ServiceWorker(void*) {
    SetLogFilePath(DefaultLogFilePath());
    OsComInitialize();
    LogText(LogVerbose, IDS_INITIALISED);
    LoadDialUpLibrary();
    InitSettings();
    LogSettingsProblems();
    OsLowerCurrentThreadPriority();
    std::string started = FormatTextId(IDS_STARTED_VERSION, ProductName, ProductVersion);
    LogEvent(1, started.c_str());
    if (ReadStartDisabled() == 1) {
        Disabled = 1;
        ToggleLabelId = IDS_MENU_ENABLE;
    }
    int32_t accounts;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        accounts = Prefs.AccountCount;
    }
    if (accounts < 1) {
        if (SleepUnlessStopped(g_timings.NoAccountStopMs)) return;
        LogStop("no account is set up (add one, then start the service again)");
        ServiceControl(OsServiceControlStop);
        return;
    }
    ForceNextUpdate = 1;
    while (!StopSignalled()) {
        WaitWhilePaused();
        if (StopSignalled()) break;
        // No pass runs here: the worker is the service's only pass.
        if (g_reload.exchange(false)) {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            ReloadSettings();
        }
        RunUpdatePass(Automatic);
        if (SleepUnlessStopped(g_timings.PassIntervalMs)) break;
    }
}
