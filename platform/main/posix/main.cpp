// The Linux program's entry: the whole command line as one text, as Windows
// hands it over.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/program_main.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    int code = ProgramMain(nullptr, nullptr, commandLine.c_str(), 1);
    // Pass and version-check threads are not waited for and may still use the
    // global records and stores: end without destroying them underneath.
    std::fflush(nullptr);
    _exit(code);
}
