// Background threads run detached at a lowered priority.
#include "os/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
// Starts one background thread that records its own priority, then compares that with the expected
// level. The thread is detached, so the test polls g_ran for up to about ten seconds instead of
// joining.
std::atomic<int> g_priority{0};
std::atomic<bool> g_ran{false};

int CurrentThreadPriority() {
#ifdef _WIN32
    return GetThreadPriority(GetCurrentThread());
#else
    // On Linux a thread id here yields that thread's own nice value.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
#endif
}

void Record(void* argument) {
    g_priority = CurrentThreadPriority();
    // Set after the priority, so a test that sees g_ran true also reads the recorded value.
    g_ran = *static_cast<int*>(argument) == 42;
}

TEST(WorkerThread, RunsItsBodyAtTheLowestPriority) {
    int argument = 42;
    int mine = CurrentThreadPriority();
    ASSERT_TRUE(OsStartLowPriorityThread(Record, &argument));
    for (int i = 0; i < 1000 && !g_ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(g_ran.load());
#ifdef _WIN32
    EXPECT_EQ(g_priority.load(), THREAD_PRIORITY_LOWEST);
#else
    EXPECT_GT(g_priority.load(), mine);  // a higher nice value is a lower priority
#endif
    (void)mine;
}
}  // namespace
