// The program with the service's rhythm shortened, for the service tests:
// otherwise the same entry. Every status report is also written, right
// before it goes to the service manager, to service-status.txt in the
// machine root.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/paths.h"
#include "os/service_watch.h"
#include "app/service_mode.h"

#ifdef _WIN32
#include <windows.h>

#include "app/program_main.h"
#else
#include <unistd.h>

#include "app/command_line.h"
#endif

namespace {
void Observe(const OsServiceStatus& status) {
    static const std::string path = OsMachineRoot() + "/service-status.txt";
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "state %u checkpoint %u wait %u accepts %u exit %u\n", status.State, status.CheckPoint,
                     status.WaitHint, status.ControlsAccepted, status.ExitCode);
        std::fclose(file);
    }
}

// SKYVANE_TEST_START_POINT=N holds the service's start at point N for a
// second, after saying so in start-point.txt, so that a stop can come then.
void HoldStart(int point) {
    const char* wanted = std::getenv("SKYVANE_TEST_START_POINT");
    if (!wanted || std::atoi(wanted) != point) return;
    std::string path = OsMachineRoot() + "/start-point.txt";
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        std::fprintf(file, "%d\n", point);
        std::fclose(file);
    }
#ifdef _WIN32
    Sleep(1000);
#else
    sleep(1);
#endif
}

ServiceTimings Quick() {
    ServiceTimings timings;
    timings.PassIntervalMs = 1500;
    timings.NoAccountStopMs = 2000;
    return timings;
}

void Watch() {
    OsServiceWatch watch;
    watch.Status = Observe;
    watch.StartStep = HoldStart;
    OsServiceSetWatchForTests(watch);
}
}  // namespace

#ifdef _WIN32
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState) {
    Watch();
    ExitProcess(static_cast<UINT>(ProgramMain(instance, previous, commandLine, showState, Quick())));
}
#else
int main(int argc, char** argv) {
    Watch();
    int code = RunCommandLine(argc, argv, Quick());
    std::fflush(nullptr);
    _exit(code);
}
#endif
