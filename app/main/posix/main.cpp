// The Linux program's entry: the command line decides what runs.
#include <sys/prctl.h>
#ifdef SKYVANE_STATIC_LIBC
#include <nss.h>
#endif
#include <unistd.h>

#include <cstdio>

#include "os/posix/console_host.h"
#include "os/posix/name_lookup.h"
#include "app/command_line.h"
#include "ui/terminal/terminal_front_end.h"

int main(int argc, char** argv) {
    // The running program holds account passwords in the clear: no core dump
    // of it, and no other process of the user may read its memory.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#ifdef SKYVANE_STATIC_LIBC
    // Linked statically, the C library must never load a name-service module
    // from the system: one built for another C library version could break
    // every lookup. Its built-in ones read /etc/hosts and /etc/resolv.conf.
    // Set before the first lookup (host names are the only ones the program
    // looks up): setting it reads the system's configuration.
    SetBeforeFirstNameLookup([] { __nss_configure_lookup("hosts", "files dns"); });
#endif
    // A start in a terminal shows the tray and the windows there; without one
    // (or of a type without a description, said in one line) the tray's
    // changes of state go to standard error.
    if (argc < 2 && OsConsoleIsTerminal() && TerminalFrontEndUsable())
        InstallTerminalFrontEnd();
    else
        InstallHeadlessFrontEnd();
    int code = RunCommandLine(argc, argv, ServiceTimings{});
    // Pass and version-check threads are not waited for and may still use the
    // global records and stores: end without destroying them underneath.
    std::fflush(nullptr);
    _exit(code);
}
