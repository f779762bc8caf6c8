// The system's service manager: the program's own service as seen from
// outside (create, query, control, delete) and from inside (the dispatcher,
// the control handler and the status reports). Windows: the service control
// manager. POSIX: systemd through systemctl from outside, and the notify
// protocol with signals as controls from inside (SIGTERM stop, SIGUSR1
// pause, SIGUSR2 continue, SIGHUP changed settings).
#pragma once
#include <cstdint>
#include <string>

// States and controls, numbered as the Windows service manager numbers them.
enum : uint32_t {
    OsServiceStopped = 1,
    OsServiceStartPending = 2,
    OsServiceStopPending = 3,
    OsServiceRunning = 4,
    OsServiceContinuePending = 5,
    OsServicePausePending = 6,
    OsServicePaused = 7,
};
enum : uint32_t {
    OsServiceControlStop = 1,
    OsServiceControlPause = 2,
    OsServiceControlContinue = 3,
    OsServiceControlInterrogate = 4,
    OsServiceControlShutdown = 5,
    OsServiceControlParamChange = 6,  // POSIX: SIGHUP
};
// Stop, pause and continue, shutdown.
constexpr uint32_t OsServiceAcceptsAll = 7;

struct OsServiceObject;
using OsService = OsServiceObject*;

// The manager of the local machine, opened with the right to create
// services; null without it (Windows: no administrative rights).
OsService OsServiceOpenManager();
// A service by name with all access; null when it does not exist or cannot
// be opened.
OsService OsServiceOpen(OsService manager, const char* name);
// An own-process service that starts automatically, normal error control,
// the local system account; command is the executable line as stored.
// POSIX: units come with the installation; always null.
OsService OsServiceCreate(OsService manager, const char* name, const std::string& command);
bool OsServiceQueryState(OsService service, uint32_t& state);
bool OsServiceSendControl(OsService service, uint32_t control);
bool OsServiceDelete(OsService service);
// Null does nothing.
void OsServiceClose(OsService handle);
// Whether the service exists, asked with the least access (for a user who
// may not open the manager for changes).
bool OsServiceExists(const char* name);

class OsServiceHandle {
public:
    explicit OsServiceHandle(OsService handle = nullptr) : handle_(handle) {}
    OsServiceHandle(const OsServiceHandle&) = delete;
    OsServiceHandle& operator=(const OsServiceHandle&) = delete;
    ~OsServiceHandle() { OsServiceClose(handle_); }
    OsService Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    OsService handle_;
};

// Inside the service. Hands the process to the dispatcher with one service
// of that name; returns when the service has stopped. false at once when
// the service manager did not start this process (Windows: error 1063).
bool OsServiceRunDispatcher(const char* name, void (*serviceMain)(int argc, char** argv));
// POSIX: this process was started as the service (the unit says so on its
// command line); the dispatcher then runs instead of failing.
void OsServiceMarkStartedByManager();
// Registers the control handler, called on the dispatcher's thread; false
// when it cannot be registered.
bool OsServiceRegisterControlHandler(const char* name, void (*control)(uint32_t code));
struct OsServiceStatus {
    uint32_t State;
    uint32_t ControlsAccepted;
    uint32_t ExitCode;
    uint32_t CheckPoint;
    uint32_t WaitHint;
};
bool OsServiceSetStatus(const OsServiceStatus& status);
// A one-line state for whoever watches the service (POSIX: STATUS=);
// nothing on Windows, whose manager has no such field.
void OsServiceSetStatusText(const char* text);
// Answers other processes' control requests (`skyvane status`, ...) while
// the service runs. POSIX: on the instance socket in the machine root, as the
// desktop program does (only the owner and root may connect), on a thread of
// its own; false when the socket cannot be had (a desktop instance holds it).
// Windows: true and nothing else; there the service manager carries them.
bool OsServiceServeRequests(std::string (*answer)(const std::string& request));
void OsServiceStopServingRequests();
// The calling thread's last system error (GetLastError, errno).
uint32_t OsLastError();
