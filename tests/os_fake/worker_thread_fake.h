// Test programs that link the OS fakes start their worker threads as plain
// detached threads (race suites keep real threads), unless a test takes the
// starts itself.
#pragma once

// Called instead of starting a thread, on the starting thread; returns what
// OsStartLowPriorityThread returns, and body(argument) is then the starter's
// to run or to drop. Null: real threads again.
using FakeThreadStarter = bool (*)(void (*body)(void* argument), void* argument);
void SetFakeThreadStarter(FakeThreadStarter starter);
