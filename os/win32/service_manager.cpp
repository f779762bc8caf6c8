// The Windows service control manager for the program's own service.
#include "os/service_manager.h"
#include "os/service_watch.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

// Runs both sides of a Windows service: opening, creating, controlling and deleting it through the
// service manager, and living as one inside the service process. OsService handles are heap
// objects around an SC_HANDLE, null on failure, and are released by OsServiceClose. Inside the
// service, OsServiceRunDispatcher stores the main function and hands the thread to Windows, which
// calls back through MainTrampoline. A control handler must be registered before
// OsServiceSetStatus can report anything, since that call supplies the status handle kept in the
// shared globals.
struct OsServiceObject {
    SC_HANDLE Handle;
};

namespace {
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
void (*g_control)(uint32_t) = nullptr;
void (*g_serviceMain)(int, char**) = nullptr;

OsService Wrap(SC_HANDLE handle) { return handle ? new OsServiceObject{handle} : nullptr; }

// Windows wants a WINAPI callback, so this adapts the calling convention and forwards to the plain
// function kept in g_control.
void WINAPI ControlTrampoline(DWORD code) {
    if (g_control) g_control(code);
}

void WINAPI MainTrampoline(DWORD argc, LPSTR* argv) {
    if (g_serviceMain) g_serviceMain(static_cast<int>(argc), argv);
}

// The service manager (services.exe, on Windows and under Wine) starts every
// service process itself. Asked before the dispatcher, which in a process it
// did not start can wait seconds for a control pipe before it fails.
bool StartedByServiceManager() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return true;  // cannot tell: the dispatcher decides
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == self) {
            // Copied out because the loop's step runs once more after the match and overwrites
            // entry.
            parent = entry.th32ParentProcessID;
            found = true;
        }
    // If this process is not in the snapshot, the answer is true, as when no snapshot could be
    // taken. If it is found but its parent is no longer listed, the answer stays false.
    bool manager = !found;
    if (found) {
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (entry.th32ProcessID != parent) continue;
            const char* name = std::strrchr(entry.szExeFile, '\\');
            // Compares the bare file name without regard to case, so "Services.exe" matches with
            // or without a folder in front.
            manager = lstrcmpiA(name ? name + 1 : entry.szExeFile, "services.exe") == 0;
            break;
        }
    }
    CloseHandle(snapshot);
    return manager;
}
}  // namespace

OsService OsServiceOpenManager() { return Wrap(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE)); }

OsService OsServiceOpen(OsService manager, const char* name) {
    if (!manager) return nullptr;
    return Wrap(OpenServiceA(manager->Handle, name, SERVICE_ALL_ACCESS));
}

OsService OsServiceCreate(OsService manager, const char* name, const std::string& command) {
    if (!manager) return nullptr;
    return Wrap(CreateServiceA(manager->Handle, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                               SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                               nullptr, nullptr));
}

bool OsServiceQueryState(OsService service, uint32_t& state) {
    SERVICE_STATUS status;
    if (!service || !QueryServiceStatus(service->Handle, &status)) return false;
    state = status.dwCurrentState;
    return true;
}

bool OsServiceSendControl(OsService service, uint32_t control) {
    SERVICE_STATUS status;
    return service && ControlService(service->Handle, control, &status);
}

bool OsServiceDelete(OsService service) { return service && DeleteService(service->Handle); }

void OsServiceClose(OsService handle) {
    // Null is accepted, so the result of a failed open or create can be closed without a check.
    if (!handle) return;
    CloseServiceHandle(handle->Handle);
    delete handle;
}

bool OsServiceExists(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return true;  // cannot tell: assume the worst
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
    // Only the specific "does not exist" error counts as absence. A refusal such as access denied
    // still reports true. The error must be read before the handles are closed, as those calls may
    // change it.
    bool exists = service != nullptr || GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST;
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return exists;
}

bool OsServiceRunDispatcher(const char* name, void (*serviceMain)(int, char**)) {
    if (!StartedByServiceManager()) {
        // Sets the code the dispatcher itself gives outside a service, so a caller reading
        // OsLastError sees the same result either way.
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return false;
    }
    // Must be stored before the dispatcher starts, because MainTrampoline reads it while
    // StartServiceCtrlDispatcherA is still blocking this thread.
    g_serviceMain = serviceMain;
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(name), MainTrampoline}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) != 0;
}

void OsServiceMarkStartedByManager() {}

bool OsServiceRegisterControlHandler(const char* name, void (*control)(uint32_t)) {
    // Set before registration, so a control arriving right afterwards already finds its handler.
    g_control = control;
    g_statusHandle = RegisterServiceCtrlHandlerA(name, ControlTrampoline);
    return g_statusHandle != nullptr;
}

bool OsServiceSetStatus(const OsServiceStatus& status) {
    // The watcher is told first, so it hears of every status even when no handle is registered and
    // the call returns false.
    OsServiceWatchStatus(status);
    if (!g_statusHandle) return false;
    SERVICE_STATUS record;
    record.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    record.dwCurrentState = status.State;
    record.dwControlsAccepted = status.ControlsAccepted;
    record.dwWin32ExitCode = status.ExitCode;
    record.dwServiceSpecificExitCode = 0;
    record.dwCheckPoint = status.CheckPoint;
    record.dwWaitHint = status.WaitHint;
    return SetServiceStatus(g_statusHandle, &record) != 0;
}

void OsServiceSetStatusText(const char*) {}

uint32_t OsLastError() { return GetLastError(); }

// Reports success without keeping or calling the handler.
bool OsServiceServeRequests(std::string (*)(const std::string&)) { return true; }
void OsServiceStopServingRequests() {}
