// The service tests' watch, the same on both systems.
#include "os/service_watch.h"

#include <atomic>

namespace {
// Holds two test callbacks in atomics, set from the test and read from service code. Each is
// loaded once, so clearing it cannot fall between check and call.
std::atomic<void (*)(const OsServiceStatus&)> g_status{nullptr};
std::atomic<void (*)(int)> g_startStep{nullptr};
}  // namespace

void OsServiceSetWatchForTests(const OsServiceWatch& watch) {
    g_status = watch.Status;
    g_startStep = watch.StartStep;
}

void OsServiceStartStep(int step) {
    if (auto watch = g_startStep.load()) watch(step);
}

void OsServiceWatchStatus(const OsServiceStatus& status) {
    if (auto watch = g_status.load()) watch(status);
}
