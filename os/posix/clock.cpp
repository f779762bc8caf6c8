// Time on POSIX: CLOCK_MONOTONIC and localtime_r.
#include "os/clock.h"

#include <ctime>

int64_t OsMonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Fractions of a millisecond are cut off: 2 s and 1999999 ns give 2001.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool OsBreakDownLocalTime(int64_t time, OsLocalTimeParts& parts) {
    time_t t = static_cast<time_t>(time);
    tm local;
    // On failure parts keeps its old values.
    if (!localtime_r(&t, &local)) return false;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    parts = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}
