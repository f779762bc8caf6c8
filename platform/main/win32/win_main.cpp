// The Windows program's entry.
#include <windows.h>

#include "platform/program_main.h"

// Passes WinMain's arguments on unchanged; ProgramMain's result becomes the exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState) {
    return ProgramMain(instance, previous, commandLine, showState);
}
