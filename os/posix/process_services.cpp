// Main-thread priority and the message box of the headless Linux program.
#include "os/process_services.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "os/charset.h"

void OsLowerCurrentThreadPriority() {
    // The nearest match of the lowest normal thread priority.
    setpriority(PRIO_PROCESS, 0, 10);
}

void OsSleepMs(unsigned milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void OsComInitialize() {}
void OsComUninitialize() {}
uint32_t OsCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

void OsShowMessageBox(const char* text, const char* caption) {
    std::string line = OsGbkToUtf8(caption) + ": " + OsGbkToUtf8(text) + "\n";
    fputs(line.c_str(), stderr);
}
