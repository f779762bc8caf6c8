// Process services of the desktop program's main thread: its priority, COM,
// and the plain message box.
#pragma once
#include <cstdint>

void OsLowerCurrentThreadPriority();
void OsSleepMs(unsigned milliseconds);
void OsComInitialize();
void OsComUninitialize();
uint32_t OsCurrentProcessId();

// A box with no owner window: text, caption and an OK button; returns when
// it is closed. POSIX: one line on standard error.
void OsShowMessageBox(const char* text, const char* caption);
