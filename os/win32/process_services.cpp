// Main-thread priority, COM and the plain message box on Windows.
#include "os/process_services.h"

#include <objbase.h>
#include <windows.h>

// Forwards each call straight to Win32. COM is set up per thread, so a successful OsComInitialize
// must be paired with OsComUninitialize on the same thread.
void OsLowerCurrentThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }
void OsSleepMs(unsigned milliseconds) { Sleep(milliseconds); }
void OsComInitialize() { CoInitialize(nullptr); }
void OsComUninitialize() { CoUninitialize(); }

void OsShowMessageBox(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

uint32_t OsCurrentProcessId() { return GetCurrentProcessId(); }
