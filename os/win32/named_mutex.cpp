// Machine-wide named mutex on Windows.
#include "os/named_mutex.h"

#include <windows.h>

struct OsNamedMutexObject {
    HANDLE Handle;
};

OsNamedMutex OsCreateNamedMutex(const char* name) {
    HANDLE handle = CreateMutexA(nullptr, FALSE, name);
    if (!handle) return nullptr;
    return new OsNamedMutexObject{handle};
}

bool OsTryTakeNamedMutex(OsNamedMutex mutex) {
    if (!mutex) return false;
    DWORD result = WaitForSingleObject(mutex->Handle, 0);
    // An abandoned mutex (its holder ended without releasing it) is ours now.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void OsReleaseNamedMutex(OsNamedMutex mutex) {
    if (mutex) ReleaseMutex(mutex->Handle);
}

void OsCloseNamedMutex(OsNamedMutex mutex) {
    if (!mutex) return;
    CloseHandle(mutex->Handle);
    delete mutex;
}
