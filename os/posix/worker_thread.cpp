// Detached low-priority threads on POSIX. Linux keeps a nice value per
// thread, so each worker lowers its own.
#include "os/worker_thread.h"

#include <algorithm>
#include <cerrno>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
struct Start {
    void (*Body)(void*);
    void* Argument;
};

void* ThreadMain(void* start) {
    Start s = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    // The nearest match of the lowest normal thread priority: below the
    // creator's, as on Windows, so a client already started niced still
    // runs its passes under its main loop.
    id_t self = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    int inherited = getpriority(PRIO_PROCESS, self);
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(inherited + 10, 19));
    s.Body(s.Argument);
    return nullptr;
}
}  // namespace

bool OsStartLowPriorityThread(void (*body)(void*), void* argument) {
    // A worker would otherwise get a malloc arena of its own, whose pages
    // stay resident after the pass; the main arena's free blocks do here.
    static const bool oneArena = mallopt(M_ARENA_MAX, 1) != 0;
    (void)oneArena;
    auto* start = new Start{body, argument};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete start;
        return false;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return false;
    }
    return true;
}
