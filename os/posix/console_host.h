// The terminal as the Linux desktop program's screen: the main loop watches
// standard input for a terminal front end and keeps what the program writes
// to standard error off the screen while that front end draws.
#pragma once
#include <string>

struct OsConsoleHandlers {
    // The message loop starts (take over the terminal; false when it cannot,
    // and the loop then runs without a terminal) and ends (give it back).
    bool (*Start)() = nullptr;
    void (*Stop)() = nullptr;
    // Standard input is readable.
    void (*Input)() = nullptr;
    // After every round of the loop: draw what changed.
    void (*Refresh)() = nullptr;
    // The terminal changed its size.
    void (*Resize)() = nullptr;
    // What was written to standard error meanwhile (UTF-8).
    void (*ErrorText)(const std::string& text) = nullptr;
};
// Takes effect at the next message loop, when standard input and output are
// terminals; null members do nothing.
void OsDesktopSetConsole(const OsConsoleHandlers& handlers);
// Whether standard input and standard output are both terminals, of a type
// that can show a screen (TERM set, and not "dumb").
bool OsConsoleIsTerminal();
// Any thread: the loop runs a round (and so Refresh) soon.
void OsDesktopWakeLoop();
