// skyvane-service-driver.exe: the service manager and the user as the Windows
// service tests need them: start, control and query a service, its stored
// configuration, and answering a message box.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Returns 2, so that a wrong command line can be told from a failed action, which returns 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: skyvane-service-driver state NAME | config NAME | start NAME | control NAME CODE\n"
                 "                              | wait-state NAME STATE S | answer-box CAPTION yes|no|ok S | settle S | hold S\n");
    return 2;
}

// Asks done every 100 ms until it holds or the time is up. The first look comes before any sleep,
// so 0 seconds still asks once; 2 seconds ask 21 times. Only the sleeps are counted, so a slow
// done makes the wait longer.
template <typename F>
bool WaitFor(double seconds, F done) {
    for (int i = 0; i <= static_cast<int>(seconds * 10); ++i) {
        if (done()) return true;
        Sleep(100);
    }
    return false;
}

// Owns both handles for one command. Handle stays null when either open fails, so callers test it
// alone. Not to be copied: each copy would close the same handles.
struct Service {
    SC_HANDLE Manager = nullptr;
    SC_HANDLE Handle = nullptr;
    explicit Service(const char* name) {
        Manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (Manager) Handle = OpenServiceA(Manager, name, SERVICE_ALL_ACCESS);
    }
    ~Service() {
        if (Handle) CloseServiceHandle(Handle);
        if (Manager) CloseServiceHandle(Manager);
    }
};

// "missing", or the state, check point and exit code.
std::string StateLine(const char* name) {
    Service service(name);
    // A null Handle covers any failed open, also one of the service manager itself.
    if (!service.Handle) return "missing";
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service.Handle, &status)) return "unknown";
    char line[96];
    // The wait-state verb compares the beginning of this line, so the state has to stay first and
    // be followed by a space.
    std::snprintf(line, sizeof line, "state %lu checkpoint %lu exit %lu", status.dwCurrentState, status.dwCheckPoint,
                  status.dwWin32ExitCode);
    return line;
}

// No service of the machine is starting.
bool NoneStarting() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    // A failure counts as "something is starting", so that settle goes on waiting rather than
    // ending early.
    if (!manager) return false;
    // Static to keep 256 KB off the stack. The call puts the records and the names they point to
    // in here.
    static char buffer[256 * 1024];
    DWORD needed = 0, count = 0, resume = 0;
    // Also false when the list does not fit the buffer: an incomplete list cannot show that
    // nothing is starting.
    bool none = EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                                    reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer), sizeof buffer, &needed, &count,
                                    &resume) != 0;
    auto* services = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer);
    for (DWORD i = 0; none && i < count; ++i) {
        if (services[i].ServiceStatus.dwCurrentState == SERVICE_START_PENDING) none = false;
    }
    CloseServiceHandle(manager);
    return none;
}

// Called for each child of the message box; prints its static texts as UTF-8, one per line.
// Statics without text, such as one that only holds an icon, are skipped.
BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
    wchar_t cls[32];
    wchar_t text[512];
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, text, 512) > 0) {
        char utf8[1024];
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
        std::printf("%s\n", utf8);
    }
    // TRUE goes on to the next child; FALSE would end the enumeration.
    return TRUE;
}
}  // namespace

// Each verb is one run of the program: 0 for success, 1 for failure or a wait that ran out, 2 for
// wrong usage. Results go to standard output.
int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string verb = argv[1];
    if (verb == "hold") {
        // A user process that keeps the session's services up: without one,
        // Wine ends them and the next program starts them all again.
        Sleep(static_cast<DWORD>(std::atof(argv[2]) * 1000));
        return 0;
    }
    if (verb == "list") {
        // Every service with its state and exit code (diagnostics).
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        static char buffer[256 * 1024];
        DWORD needed = 0, count = 0, resume = 0;
        // The handle is tested first, so a failed open never reaches the enumeration.
        if (!manager || !EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL,
                                             reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer), sizeof buffer,
                                             &needed, &count, &resume))
            return 1;
        auto* services = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer);
        for (DWORD i = 0; i < count; ++i)
            std::printf("%s %lu %lu\n", services[i].lpServiceName, services[i].ServiceStatus.dwCurrentState,
                        services[i].ServiceStatus.dwWin32ExitCode);
        return 0;
    }
    // The service name for most verbs, but the window caption for answer-box and the number of
    // seconds for settle.
    const char* name = argv[2];
    if (verb == "state") {
        // Exits with 0 even for "missing" or "unknown": the answer is in the text.
        std::printf("%s\n", StateLine(name).c_str());
        return 0;
    }
    if (verb == "config") {
        Service service(name);
        if (!service.Handle) return 1;
        // The strings of the configuration lie in this buffer behind the struct, which only points
        // to them, so it must live until they are printed.
        char buffer[8192];
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
        DWORD needed = 0;
        if (!QueryServiceConfigA(service.Handle, config, sizeof buffer, &needed)) return 1;
        std::printf("type %lu start %lu error %lu account %s\npath %s\n", config->dwServiceType, config->dwStartType,
                    config->dwErrorControl, config->lpServiceStartName ? config->lpServiceStartName : "",
                    config->lpBinaryPathName);
        return 0;
    }
    if (verb == "start") {
        Service service(name);
        // Success means that the start was accepted, not that the service is running; wait-state
        // is there for that.
        if (service.Handle && StartServiceA(service.Handle, 0, nullptr)) return 0;
        // Read while service still exists: its destructor closes handles, and that could replace
        // the error code.
        std::printf("error %lu\n", GetLastError());
        return 1;
    }
    if (verb == "control") {
        if (argc < 4) return Usage();
        Service service(name);
        SERVICE_STATUS status;
        if (!service.Handle) return 1;
        BOOL sent = ControlService(service.Handle, std::strtoul(argv[3], nullptr, 10), &status);
        // The number depends on the word before it: the service's state after "sent", the Windows
        // error code after "refused", when status may not have been filled in.
        std::printf("%s %lu\n", sent ? "sent" : "refused", sent ? status.dwCurrentState : GetLastError());
        return sent ? 0 : 1;
    }
    if (verb == "wait-state") {
        if (argc < 5) return Usage();
        // The trailing space makes the number match as a whole: "state 1 " does not fit a line
        // that begins with "state 10".
        std::string wanted = std::string("state ") + argv[3] + " ";
        // StateLine opens the service afresh on every look, so one that is installed during the
        // wait is found too.
        return WaitFor(std::atof(argv[4]), [&] { return StateLine(name).rfind(wanted, 0) == 0; }) ? 0 : 1;
    }
    if (verb == "settle") {
        // A new session starts its automatic services one after another and
        // holds every other start back meanwhile: wait until none has been
        // starting for two seconds.
        int quiet = 0;
        // One look that finds a start pending sets the count back to 0. Success takes 21 quiet
        // looks in a row, 100 ms apart, which span two seconds; a limit below 2 seconds allows
        // fewer looks and cannot succeed.
        return WaitFor(std::atof(argv[2]), [&] {
                   quiet = NoneStarting() ? quiet + 1 : 0;
                   return quiet > 20;
               })
                   ? 0
                   : 1;
    }
    if (verb == "answer-box") {
        if (argc < 5) return Usage();
        HWND box = nullptr;
        // The lambda stores the window it finds in box, which the steps below use. The caption
        // must match as a whole.
        if (!WaitFor(std::atof(argv[4]), [&] { return (box = FindWindowA(nullptr, name)) != nullptr; })) return 1;
        // The texts have to be read before the answer, since the box takes its children with it.
        EnumChildWindows(box, PrintStatic, 0);
        std::fflush(stdout);
        std::string answer = argv[3];
        // Any word other than yes or no counts as ok.
        WPARAM button = answer == "yes" ? IDYES : answer == "no" ? IDNO : IDOK;
        // The message a pressed button sends to its box. Posted, so this program does not wait
        // inside the other one's window procedure.
        PostMessageA(box, WM_COMMAND, button, 0);
        // Succeeds only once the box is really gone. These 10 seconds are separate from the limit
        // given for its appearance.
        return WaitFor(10, [&] { return !IsWindow(box); }) ? 0 : 1;
    }
    return Usage();
}
