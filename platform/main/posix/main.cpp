// The Linux program's entry: the whole command line as one text, as Windows
// hands it over.
#include <string>

#include "platform/program_main.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return ProgramMain(nullptr, nullptr, commandLine.c_str(), 1);
}
