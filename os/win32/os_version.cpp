// GetVersionExA with the extended record, falling back to the basic one.
#include "os/os_version.h"

#include <windows.h>

// Asks Windows for its version in up to two tries. Each structure's size field must be filled in
// before the call, because it tells GetVersionExA which record it was given; record stays
// untouched when both tries fail.
bool OsGetVersionRecord(OsVersionRecord& record) {
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;  // 156
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended))) {
        record = {extended.dwPlatformId, extended.dwMajorVersion, extended.dwMinorVersion};
        return true;
    }
    OSVERSIONINFOA basic{};
    basic.dwOSVersionInfoSize = sizeof basic;  // 148
    if (GetVersionExA(&basic)) {
        record = {basic.dwPlatformId, basic.dwMajorVersion, basic.dwMinorVersion};
        return true;
    }
    return false;
}
