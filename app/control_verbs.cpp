// The control commands: one request to the running instance, its answer on
// standard output (a refusal on standard error), and a clear message when
// no instance runs.
#include "app/control_verbs.h"

#include <cstdio>
#include <string>

#include "os/desktop_host.h"
#include "os/paths.h"
#include "os/process_services.h"
#include "app/command_line.h"

namespace {
constexpr int kQuitWaitMs = 10000;

int Ask(const char* request, int argc) {
    if (argc != 0) {
        PrintUsage(true);
        return ExitUsage;
    }
    std::string answer;
    if (!OsDesktopAskRunningInstance(request, answer)) {
        std::fprintf(stderr, "skyvane: no Skyvane Client is running for %s (start it with: skyvane)\n",
                     OsMachineRoot().c_str());
        return ExitFailed;
    }
    size_t end = answer.find('\n');
    std::string verdict = answer.substr(0, end);
    std::string text = end == std::string::npos ? std::string() : answer.substr(end + 1);
    if (verdict != "ok") {
        std::fprintf(stderr, "skyvane: %s", text.empty() ? "the running client did not answer in time\n" : text.c_str());
        return ExitFailed;
    }
    std::fputs(text.c_str(), stdout);
    return ExitOk;
}
}  // namespace

int StatusVerb(int argc, const char* const*) { return Ask("report", argc); }
int UpdateVerb(int argc, const char* const*) { return Ask("update", argc); }
int EnableVerb(int argc, const char* const*) { return Ask("enable", argc); }
int DisableVerb(int argc, const char* const*) { return Ask("disable", argc); }
int LogVerb(int argc, const char* const*) { return Ask("log", argc); }

int QuitVerb(int argc, const char* const*) {
    int code = Ask("quit", argc);
    if (code != ExitOk) return code;
    // Returns once the instance has gone through its shutdown.
    std::string ignored;
    for (int waited = 0; waited < kQuitWaitMs; waited += 100) {
        if (!OsDesktopAskRunningInstance("ping", ignored)) return ExitOk;
        OsSleepMs(100);
    }
    std::fprintf(stderr, "skyvane: the client is still ending\n");
    return ExitFailed;
}
