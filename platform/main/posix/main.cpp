// The Linux program's entry: the command line decides what runs.
#include <unistd.h>

#include <cstdio>

#include "os/posix/headless_tray.h"
#include "platform/command_line.h"
#include "ui/tray.h"

int main(int argc, char** argv) {
    // Without a window system the tray's changes of state go to standard error.
    SetTrayWatch(HeadlessTrayLine);
    int code = RunCommandLine(argc, argv);
    // Pass and version-check threads are not waited for and may still use the
    // global records and stores: end without destroying them underneath.
    std::fflush(nullptr);
    _exit(code);
}
