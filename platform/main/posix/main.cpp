// The Linux program's entry: the command line decides what runs.
#include <unistd.h>

#include <cstdio>

#include "platform/command_line.h"

int main(int argc, char** argv) {
    int code = RunCommandLine(argc, argv);
    // Pass and version-check threads are not waited for and may still use the
    // global records and stores: end without destroying them underneath.
    std::fflush(nullptr);
    _exit(code);
}
