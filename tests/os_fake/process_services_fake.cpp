// Stands in for os/<system>/process_services.cpp in the test programs that
// link the OS fakes.
#include "os_fake/process_services_fake.h"

#include <string>

#include "os/process_services.h"
#include "os_fake/fake_log.h"
#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <time.h>
#include <unistd.h>
#endif

// Does nothing for thread priority and COM, passes sleeping and the process id to the system, and
// turns message boxes into log lines.
void OsLowerCurrentThreadPriority() {}
void OsSleepMs(unsigned milliseconds) {
#ifdef _WIN32
    Sleep(milliseconds);
#else
    // 1500 ms becomes 1 second and 500000000 nanoseconds, keeping the nanosecond part below one
    // second as nanosleep requires.
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted sleep leaves the remaining time in wait, so the retry sleeps only the rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
#endif
}
void OsComInitialize() {}
void OsComUninitialize() {}

uint32_t OsCurrentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<uint32_t>(getpid());
#endif
}

void OsShowMessageBox(const char* text, const char* caption) {
    FakeOsLog(std::string("box ") + (caption ? caption : "") + "|" + (text ? text : ""));
}
