// The Linux program's command line: a table of verbs, each a line of the
// usage text, and the desktop start when no verb is given.
#pragma once
#include "app/service_mode.h"

// Exit codes of the command line.
enum : int {
    ExitOk = 0,
    ExitFailed = 1,  // a verb that did not succeed, or a fatal start-up error
    ExitUsage = 2,   // an unknown verb or argument; nothing was started
};

// argv[0] is the program; returns the process exit code. The service mode
// keeps the rhythm given (the program passes the defaults).
int RunCommandLine(int argc, const char* const* argv, const ServiceTimings& service);

// One verb: its word, its arguments and one line for the usage text. Run gets
// the words after the verb; it checks them itself and returns ExitUsage
// (after PrintUsage) for ones it does not take.
struct CommandVerb {
    const char* Name;
    const char* Arguments;
    const char* Summary;
    int (*Run)(int argc, const char* const* argv);
};

// The usage text on standard output (help) or standard error (usage errors).
void PrintUsage(bool toStandardError);
