// Background threads of the program: detached, at the lowest normal
// priority, so that the window and the tray stay responsive.
#pragma once

// Runs body(argument) on a new thread nobody waits for. false when no thread
// could be created (body is then not run).
bool OsStartLowPriorityThread(void (*body)(void* argument), void* argument);
