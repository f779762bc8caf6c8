// Time on Windows: the performance counter and localtime_s.
#include "os/clock.h"

#include <windows.h>

#include <ctime>

// Reads elapsed and calendar time. Dividing the frequency first avoids overflow: at 10,000,000
// ticks a second, 25,000,000 ticks / 10,000 gives 2500 ms.
int64_t OsMonotonicMs() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<int64_t>(counter.QuadPart / (frequency.QuadPart / 1000));
}

bool OsBreakDownLocalTime(int64_t time, OsLocalTimeParts& parts) {
    __time64_t t = static_cast<__time64_t>(time);
    tm local;
    if (_localtime64_s(&local, &t) != 0) return false;
    // tm counts years from 1900 and months from 0.
    parts = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}
