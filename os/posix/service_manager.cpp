// The service manager on Linux: systemd. From outside, systemctl with fixed
// arguments; from inside, the notify protocol over $NOTIFY_SOCKET, SIGTERM
// as stop, SIGUSR1/SIGUSR2 as pause and continue, SIGHUP as changed settings.
#include "os/service_manager.h"
#include "os/service_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "os/charset.h"
#include "os/desktop_host.h"

extern char** environ;

struct OsServiceObject {
    std::string Unit;  // empty for the manager
};

namespace {
bool g_startedByManager = false;
// Set on the service-main thread, used on the dispatcher's.
std::atomic<void (*)(uint32_t)> g_control{nullptr};
// Reports come from the service-main, dispatcher and worker threads.
std::atomic<bool> g_readySent{false};

std::string UnitOf(const char* name) {
    std::string unit;
    for (const char* p = name; *p; ++p) unit += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return unit + ".service";
}

const char* Systemctl() {
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return nullptr;
}

// systemd runs as the service manager of this machine.
bool SystemdRuns() {
    struct stat st;
    return stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode) && Systemctl();
}

// Runs systemctl with these arguments; its exit code (-1: not run) and,
// when asked, what it printed.
int RunSystemctl(std::vector<const char*> args, std::string* output = nullptr) {
    const char* path = Systemctl();
    if (!path) return -1;
    args.insert(args.begin(), path);
    args.push_back(nullptr);
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int spawned = posix_spawn(&child, path, &actions, nullptr, const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[512];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) text.append(buffer, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Said once: the service runs on without its reports.
void TellNotifyUnusable(const char* path, const char* why) {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    std::fprintf(stderr, "skyvane: the notify socket NOTIFY_SOCKET=%s cannot be used (%s); the service runs on "
                         "without telling the service manager its state\n", path, why);
}

// One datagram of the notify protocol. Never waits: a report that cannot go
// at once is dropped, and a socket that cannot be used is said once; the
// service runs on either way, so this is always true.
bool Notify(const std::string& message) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || !*path) return true;
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path) {
        TellNotifyUnusable(path, "the path is too long");
        return true;
    }
    std::memcpy(address.sun_path, path, length);
    if (path[0] == '@') address.sun_path[0] = '\0';  // abstract namespace
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        TellNotifyUnusable(path, std::strerror(errno));
        return true;
    }
    socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    ssize_t sent;
    do {
        sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                      reinterpret_cast<sockaddr*>(&address), size);
    } while (sent < 0 && errno == EINTR);
    int error = errno;
    close(fd);
    // A manager that does not read its socket just misses this report.
    if (sent < 0 && error != EAGAIN && error != EWOULDBLOCK) TellNotifyUnusable(path, std::strerror(error));
    return true;
}
}  // namespace

OsService OsServiceOpenManager() { return new OsServiceObject{std::string()}; }

OsService OsServiceOpen(OsService manager, const char* name) {
    if (!manager || !SystemdRuns()) return nullptr;
    std::string unit = UnitOf(name);
    std::string state;
    if (RunSystemctl({"show", "--property=LoadState", "--value", unit.c_str()}, &state) != 0 || state != "loaded")
        return nullptr;
    return new OsServiceObject{unit};
}

OsService OsServiceCreate(OsService, const char*, const std::string&) { return nullptr; }

bool OsServiceQueryState(OsService service, uint32_t& state) {
    if (!service || service->Unit.empty()) return false;
    std::string active;
    RunSystemctl({"is-active", service->Unit.c_str()}, &active);
    if (active == "active" || active == "reloading")
        state = OsServiceRunning;
    else if (active == "activating")
        state = OsServiceStartPending;
    else if (active == "deactivating")
        state = OsServiceStopPending;
    else
        state = OsServiceStopped;
    return true;
}

bool OsServiceSendControl(OsService service, uint32_t control) {
    if (!service || service->Unit.empty() || control != OsServiceControlStop) return false;
    // The user is told what happened: this runs from a terminal command.
    bool stopped = RunSystemctl({"--no-ask-password", "stop", service->Unit.c_str()}) == 0;
    if (stopped)
        std::fprintf(stderr, "skyvane: stopped the running service %s\n", service->Unit.c_str());
    else
        std::fprintf(stderr, "skyvane: the service %s runs and could not be stopped (not permitted?)\n",
                     service->Unit.c_str());
    return stopped;
}

bool OsServiceDelete(OsService service) {
    // The unit file belongs to the installation; what a program can remove
    // is its start with the system.
    if (!service || service->Unit.empty()) return false;
    bool disabled = RunSystemctl({"--no-ask-password", "disable", service->Unit.c_str()}) == 0;
    if (!disabled) std::fprintf(stderr, "skyvane: could not disable the service %s\n", service->Unit.c_str());
    return disabled;
}

void OsServiceClose(OsService handle) { delete handle; }

bool OsServiceExists(const char* name) {
    OsServiceHandle manager(OsServiceOpenManager());
    OsServiceHandle service(OsServiceOpen(manager.Get(), name));
    return static_cast<bool>(service);
}

void OsServiceMarkStartedByManager() { g_startedByManager = true; }

bool OsServiceRunDispatcher(const char* name, void (*serviceMain)(int, char**)) {
    if (!g_startedByManager) return false;
    // The controls arrive as signals, taken here on the dispatcher's thread
    // only: every thread started from now on has them blocked.
    sigset_t controls;
    sigemptyset(&controls);
    sigaddset(&controls, SIGTERM);
    sigaddset(&controls, SIGINT);
    sigaddset(&controls, SIGUSR1);
    sigaddset(&controls, SIGUSR2);
    sigaddset(&controls, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &controls, nullptr);
    std::atomic<bool> done{false};
    std::string serviceName = name;
    std::thread main([&] {
        char* argv[] = {serviceName.data(), nullptr};
        serviceMain(1, argv);
        done = true;
    });
    timespec tick{0, 100 * 1000 * 1000};
    // A stop that comes before the control handler exists is kept for it.
    bool stopPending = false;
    while (!done) {
        int signal = sigtimedwait(&controls, nullptr, &tick);
        void (*control)(uint32_t) = g_control;
        if (signal == SIGTERM || signal == SIGINT) stopPending = true;
        if (!control) continue;
        if (stopPending) {
            stopPending = false;
            control(OsServiceControlStop);
        }
        if (signal < 0 || signal == SIGTERM || signal == SIGINT) continue;
        if (signal == SIGUSR1)
            control(OsServiceControlPause);
        else if (signal == SIGUSR2)
            control(OsServiceControlContinue);
        else if (signal == SIGHUP)
            control(OsServiceControlParamChange);
    }
    main.join();
    return true;
}

bool OsServiceRegisterControlHandler(const char*, void (*control)(uint32_t)) {
    g_control = control;
    return true;
}

bool OsServiceSetStatus(const OsServiceStatus& status) {
    OsServiceWatchStatus(status);
    switch (status.State) {
    case OsServiceRunning:
        if (!g_readySent.exchange(true)) return Notify("READY=1\nSTATUS=running");
        return Notify("STATUS=running");
    case OsServicePausePending:
        return Notify("STATUS=pausing");
    case OsServicePaused:
        return Notify("STATUS=paused");
    case OsServiceContinuePending:
        return Notify("STATUS=continuing");
    case OsServiceStopPending:
        return Notify("STOPPING=1\nSTATUS=stopping");
    case OsServiceStopped:
        if (status.ExitCode != 0) return Notify("STATUS=stopped\nERRNO=" + std::to_string(status.ExitCode));
        return Notify("STATUS=stopped");
    default:
        return Notify("STATUS=starting");
    }
}

void OsServiceSetStatusText(const char* text) { Notify("STATUS=" + OsGbkToUtf8(text ? text : "")); }

namespace {
std::thread g_requests;
}  // namespace

bool OsServiceServeRequests(std::string (*answer)(const std::string&)) {
    // The desktop program's loop with only its request handler: the same
    // socket, owner check and protocol. The controls stay blocked signals
    // for the dispatcher, so its signal handlers never run here.
    OsDesktopHandlers handlers;
    handlers.Request = answer;
    OsDesktopSetHandlers(handlers);
    if (!OsDesktopCreateMainWindow()) return false;
    g_requests = std::thread(OsDesktopRunMessageLoop);
    return true;
}

void OsServiceStopServingRequests() {
    if (!g_requests.joinable()) return;
    OsDesktopPostQuit();
    g_requests.join();
    OsDesktopDestroyMainWindow();
}

uint32_t OsLastError() { return static_cast<uint32_t>(errno); }
