// Wall-clock and monotonic time, with a wall-clock override for tests.
#pragma once
#include <cstdint>

// Seconds since 1970-01-01 00:00 UTC (the override when one is set).
int32_t OsNow();
// Milliseconds from an arbitrary start; never goes back.
int64_t OsMonotonicMs();

struct OsLocalTimeParts {
    int Year;    // e.g. 2004
    int Month;   // 1-12
    int Day;     // 1-31
    int Hour;    // 0-23
    int Minute;
    int Second;
};
// The local calendar time of a seconds-since-1970 value; false when the
// platform cannot convert it.
bool OsBreakDownLocalTime(int64_t time, OsLocalTimeParts& parts);

// Tests only: a function that OsNow returns instead of the real clock
// (nullptr: the real clock again).
void OsSetNowForTests(int32_t (*now)());
