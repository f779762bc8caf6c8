// Which platform and version the program runs on.
#pragma once
#include <cstdint>

struct OsVersionRecord {
    uint32_t PlatformId;  // 2: the NT platform
    uint32_t Major;
    uint32_t Minor;
};
// VER_PLATFORM_WIN32_NT.
constexpr uint32_t OsPlatformNt = 2;

// Windows: GetVersionExA, the extended record first and the basic one when
// that is refused. POSIX: an NT-like platform of version 5, so that the
// service operations decide whether a service can be used. false when
// neither record can be read.
bool OsGetVersionRecord(OsVersionRecord& record);
