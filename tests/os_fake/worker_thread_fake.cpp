// Stands in for os/<system>/worker_thread.cpp in the test programs that link
// the OS fakes.
#include "os_fake/worker_thread_fake.h"

#include <atomic>
#include <thread>

#include "os/worker_thread.h"

namespace {
std::atomic<FakeThreadStarter> g_starter{nullptr};
}  // namespace

void SetFakeThreadStarter(FakeThreadStarter starter) { g_starter = starter; }

bool OsStartLowPriorityThread(void (*body)(void*), void* argument) {
    if (FakeThreadStarter starter = g_starter.load()) return starter(body, argument);
    std::thread(body, argument).detach();
    return true;
}
