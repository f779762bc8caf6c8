// The Windows program's entry.
#include <windows.h>

#include "app/program_main.h"
#include "ui/win32/win32_dialogs.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showState) {
    InstallWin32Windows();
    int code = ProgramMain(instance, previous, commandLine, showState, ServiceTimings{});
    // Pass and version-check threads are not waited for; ending the process
    // stops them before any global record or store is destroyed.
    ExitProcess(static_cast<UINT>(code));
}
