// The wall clock, with the override tests use; the same on every system.
#include "os/clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<int32_t (*)()> g_now{nullptr};
}

int32_t OsNow() {
    if (auto f = g_now.load()) return f();
    return static_cast<int32_t>(std::time(nullptr));
}

void OsSetNowForTests(int32_t (*now)()) { g_now = now; }
