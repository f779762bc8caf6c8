// The Linux program's command line: --help, --version and the verbs of the
// table, checked before anything starts; without a verb the usual start.
#include "app/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "os/charset.h"
#include "os/desktop_host.h"
#include "os/paths.h"
#include "os/registry.h"
#include "os/service_manager.h"
#include "app/control_verbs.h"
#include "core/event_log.h"
#include "app/program_main.h"
#include "app/service_mode.h"
#include "app/uninstall.h"
#include "settings/registry_store.h"
#include "resources/resource.h"
#include "settings/settings_check.h"
#include "settings/settings_persistence.h"

namespace {
// The service's rhythm, as the command line was given it.
ServiceTimings g_service;

// argc counts only the words after the verb, because RunCommandLine passes argc - 2. So "skyvane
// --help x" arrives here with 1 and ends as a usage error with exit code 2.
int HelpVerb(int argc, const char* const*) {
    if (argc != 0) {
        PrintUsage(true);
        return ExitUsage;
    }
    PrintUsage(false);
    return ExitOk;
}

int VersionVerb(int argc, const char* const*) {
    if (argc != 0) {
        PrintUsage(true);
        return ExitUsage;
    }
    std::printf("%s %s\n", ProductName, ProductVersion);
    return ExitOk;
}

// The table needs the addresses of these three before their bodies, which come after it.
int ServiceVerb(int argc, const char* const*);
int UnstallVerb(int argc, const char* const* argv);
int CheckVerb(int argc, const char* const*);

// A new verb is one line here.
const CommandVerb kVerbs[] = {
    {"--help", "", "show this text", HelpVerb},
    {"--version", "", "show the version", VersionVerb},
    {"status", "", "the running client's accounts and tray state", StatusVerb},
    {"update", "", "force an update of every account now and print the outcome", UpdateVerb},
    {"enable", "", "enable the running client", EnableVerb},
    {"disable", "", "disable it (no updates until enabled)", DisableVerb},
    {"pause", "", "pause the service (the desktop client: disable)", PauseVerb},
    {"continue", "", "let the paused service go on (the desktop client: enable)", ContinueVerb},
    {"reload", "", "make the running client read its settings again", ReloadVerb},
    {"log", "", "the running client's log lines of this run", LogVerb},
    {"quit", "", "end the running client", QuitVerb},
    {"check", "", "read the settings and print each problem (exit 1 when there is one)", CheckVerb},
    {"--service", "", "run as the service (the systemd unit starts it so)", ServiceVerb},
    {"unstall", "[--yes]", "remove the service's start, the settings and the auto-start entry", UnstallVerb},
};

// Only prints. The caller still has to return the exit code itself.
void Fatal(const std::string& line) { std::fprintf(stderr, "skyvane: %s\n", line.c_str()); }

// The machine root and the hives must be usable before a start: a client that
// cannot keep its settings must not run as if it could.
bool StartupStoreUsable() {
    std::string root = OsMachineRoot();
    // Empty text means the root can be used; otherwise the text is the reason, printed after the
    // path.
    std::string problem = OsMachineRootProblem(root);
    if (!problem.empty()) {
        Fatal("cannot use the state directory " + root + ": " + problem);
        return false;
    }
    // Set before the hives are opened, so that the alerts logged below and the path named in the
    // message belong to the default log file.
    SetLogFilePath(DefaultLogFilePath());
    // Only a store that cannot be read stops the start. Any other result of the open, such as a
    // "Software" key that is not there yet, passes.
    for (OsRegKey hive : {OsRegLocalMachine(), OsRegCurrentUser()}) {
        OsRegKey key = nullptr;
        if (OsRegOpenKey(hive, "Software", OsRegAccess::Read, key) == OsRegBadStore) {
            LogRegistryAlerts();
            Fatal("a registry file in " + root + " cannot be read and is left unchanged; see " + LogFilePath());
            return false;
        }
        if (key) OsRegCloseKey(key);
    }
    return true;
}

int ServiceVerb(int argc, const char* const*) {
    if (argc != 0) {
        PrintUsage(true);
        return ExitUsage;
    }
    // Checked before the dispatcher, so an unusable store ends with exit code 1 and no service run
    // begins.
    if (!StartupStoreUsable()) return ExitFailed;
    // Must come before the dispatcher runs. A plain start can reach the same dispatcher through
    // ProgramMain, but without this mark.
    OsServiceMarkStartedByManager();
    if (!RunServiceDispatcher(g_service)) {
        Fatal("the service could not start");
        return ExitFailed;
    }
    return ExitOk;
}

// The settings as the program would read them, without starting it.
int CheckVerb(int argc, const char* const*) {
    if (argc != 0) {
        PrintUsage(true);
        return ExitUsage;
    }
    // Exit code 1 therefore has two causes: a store that cannot be used, told on standard error,
    // or problems found in the settings, listed on standard output.
    if (!StartupStoreUsable()) return ExitFailed;
    // The file log stays out of it: a check is no run of the client.
    SetLogFilePath(std::string());
    // Read as the program reads them, and nothing of the load's key
    // creations is kept: a check changes nothing.
    OsRegBeginBatch();
    BindPreferences(PreferenceStore);
    LoadSettings();
    std::vector<std::string> problems = SettingsProblems();
    // Cancelled first, so that ending the batch has no key creations left to keep. Swapping the
    // two calls would let a check write to the registry files.
    OsRegCancelBatch();
    OsRegEndBatch();
    // The problem lines are held in GBK and are converted for a UTF-8 terminal.
    for (const std::string& line : problems) std::printf("%s\n", OsGbkToUtf8(line).c_str());
    if (problems.empty()) std::printf("The settings in %s have no problem.\n", OsMachineRoot().c_str());
    return problems.empty() ? ExitOk : ExitFailed;
}

// The question on the terminal; a line beginning with y or Y is yes.
bool Confirmed() {
    std::fputs("Are you sure to unstall Skyvane? [y/N] ", stderr);
    std::fflush(stderr);
    char answer[64];
    // End of input counts as no, so a run without a terminal or piped answer removes nothing. The
    // line feed closes the prompt's line.
    if (!std::fgets(answer, sizeof answer, stdin)) {
        std::fputs("\n", stderr);
        return false;
    }
    // Only the first character decides: "Yes" and "yard" are both yes, while an empty line or " y"
    // with a leading space is no.
    return answer[0] == 'y' || answer[0] == 'Y';
}

// Without arguments the user is asked first; "--yes" skips the question. Anything else, even
// "--yes" given twice (argc 2), is a usage error before anything is touched.
int UnstallVerb(int argc, const char* const* argv) {
    bool yes = argc == 1 && std::strcmp(argv[0], "--yes") == 0;
    if (argc > 1 || (argc == 1 && !yes)) {
        PrintUsage(true);
        return ExitUsage;
    }
    // A declined question returns 1, not 0, so a script can tell that the program is still
    // installed.
    if (!yes && !Confirmed()) {
        std::fputs("skyvane: nothing was removed\n", stderr);
        return ExitFailed;
    }
    if (!Uninstall()) {
        Fatal("unstall failed: the service or the auto-start entry could not be removed, or the running client "
              "did not end within 5 s (then nothing was removed); see the lines above");
        return ExitFailed;
    }
    std::printf("Skyvane is removed: the service's start, the settings and the auto-start entry.\n"
                "You may delete the program now.\n");
    return ExitOk;
}

// ProgramMain returns 0 whatever happens, so the exit code is worked out afterwards from what
// DesktopStartup recorded.
int StartClient(const char* commandLine) {
    if (!StartupStoreUsable()) return ExitFailed;
    ProgramMain(nullptr, nullptr, commandLine, 1, g_service);
    switch (DesktopStartupFailure()) {
    // 0 covers a client that ran and ended normally as well as a second start that handed over to
    // the running instance. The second is told to the user but still counts as success.
    case 0:
        if (DesktopStartupFoundRunningInstance())
            std::fprintf(stderr, "skyvane: Skyvane Client already runs for %s (process %u); it showed its log window\n",
                         OsMachineRoot().c_str(), OsDesktopRunningInstanceProcess());
        return ExitOk;
    case IDS_NO_WINDOW:
        Fatal("cannot create the instance socket in " + OsMachineRoot());
        return ExitFailed;
    case IDS_NO_MUTEX:
        Fatal("cannot create the version-check lock in " + OsMachineRoot());
        return ExitFailed;
    // Reached for the remaining start-up step, a window class that could not be registered.
    default:
        Fatal("the client could not start");
        return ExitFailed;
    }
}
}  // namespace

void PrintUsage(bool toStandardError) {
    FILE* out = toStandardError ? stderr : stdout;
    std::fprintf(out,
                 "usage: skyvane [COMMAND]\n"
                 "Without a command the client starts; a second start shows the running one's log.\n"
                 "\ncommands:\n");
    // Walks the same table that RunCommandLine searches, so the text and the accepted verbs cannot
    // drift apart. "unstall [--yes]" takes 15 characters and is padded to 20; a longer entry would
    // not be cut but would push its summary to the right.
    for (const CommandVerb& verb : kVerbs) {
        std::string words = verb.Name;
        // Arguments must be an empty string, not null, for a verb that takes none, since its first
        // character is read here.
        if (*verb.Arguments) words += std::string(" ") + verb.Arguments;
        std::fprintf(out, "  %-20s %s\n", words.c_str(), verb.Summary);
    }
}

int RunCommandLine(int argc, const char* const* argv, const ServiceTimings& service) {
    // Kept in a global because a verb's Run function has no parameter for it; ServiceVerb and
    // StartClient read it from there. It must be set before either is called.
    g_service = service;
    if (argc < 2) return StartClient("");
    for (const CommandVerb& verb : kVerbs) {
        // The match is exact and case-sensitive. "skyvane unstall --yes" has argc 3, so
        // UnstallVerb gets argc 1 with argv[0] being "--yes".
        if (std::strcmp(argv[1], verb.Name) == 0) return verb.Run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "skyvane: unknown command '%s'\n", argv[1]);
    PrintUsage(true);
    return ExitUsage;
}
