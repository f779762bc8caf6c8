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
// A pass over many hung servers may take minutes; the shell waits this long.
constexpr int kUpdateWaitMs = 180000;

int Ask(const char* request, int argc) {
    if (argc != 0) {
        PrintUsage(true);
        return ExitUsage;
    }
    std::string answer;
    if (!OsDesktopAskRunningInstance(request, answer)) {
        std::fprintf(stderr,
                     "skyvane: no Skyvane Client is running for %s (start it with: skyvane; the service's is "
                     "reached as root)\n",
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

// The two numbers of a "passes" answer: turns asked for and ended.
bool PassTurns(unsigned long long& asked, unsigned long long& ended) {
    std::string answer;
    if (!OsDesktopAskRunningInstance("passes", answer)) return false;
    return std::sscanf(answer.c_str(), "ok\n%llu %llu", &asked, &ended) == 2;
}
}  // namespace

int StatusVerb(int argc, const char* const*) { return Ask("report", argc); }

// The forced update, and its outcome here rather than in boxes on the
// client's screen: each account's status once the pass has ended.
int UpdateVerb(int argc, const char* const*) {
    int code = Ask("update", argc);
    if (code != ExitOk) return code;
    unsigned long long asked = 0, ended = 0;
    if (!PassTurns(asked, ended)) return ExitOk;  // an instance that cannot tell
    for (int waited = 0; ended < asked; waited += 200) {
        if (waited >= kUpdateWaitMs) {
            std::fprintf(stderr, "skyvane: the update is still running; see skyvane status\n");
            return ExitFailed;
        }
        OsSleepMs(200);
        unsigned long long ignored = 0;
        if (!PassTurns(ignored, ended)) return ExitFailed;
    }
    std::string answer;
    if (!OsDesktopAskRunningInstance("report", answer) || answer.rfind("ok\n", 0) != 0) return ExitFailed;
    // The account and status lines of the report.
    size_t at = 3;
    while (at < answer.size()) {
        size_t end = answer.find('\n', at);
        std::string line = answer.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("account ", 0) == 0 || line.rfind("  status:", 0) == 0 || line.rfind("no account", 0) == 0)
            std::printf("%s\n", line.c_str());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return ExitOk;
}

int EnableVerb(int argc, const char* const*) { return Ask("enable", argc); }
int PauseVerb(int argc, const char* const*) { return Ask("pause", argc); }
int ContinueVerb(int argc, const char* const*) { return Ask("continue", argc); }
int ReloadVerb(int argc, const char* const*) { return Ask("reload", argc); }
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
