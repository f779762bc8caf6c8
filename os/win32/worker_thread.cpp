// Detached lowest-priority threads on Windows.
#include "os/worker_thread.h"

#include <process.h>
#include <windows.h>

namespace {
struct Start {
    void (*Body)(void*);
    void* Argument;
};

unsigned __stdcall ThreadMain(void* start) {
    Start s = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    s.Body(s.Argument);
    return 0;
}
}  // namespace

bool OsStartLowPriorityThread(void (*body)(void*), void* argument) {
    auto* start = new Start{body, argument};
    // Suspended first, so that not one instruction runs at normal priority.
    uintptr_t handle = _beginthreadex(nullptr, 0, ThreadMain, start, CREATE_SUSPENDED, nullptr);
    if (!handle) {
        delete start;
        return false;
    }
    HANDLE thread = reinterpret_cast<HANDLE>(handle);
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    ResumeThread(thread);
    CloseHandle(thread);
    return true;
}
