// Stands in for os/<system>/dialup.cpp in the test programs that link the
// OS fakes.
#include "os_fake/dialup_fake.h"

#include <cstring>
#include <mutex>

#include "os/dialup.h"

namespace {
// One connection entry of the system's enumeration.
constexpr uint32_t kEntrySize = 412;
// ERROR_BUFFER_TOO_SMALL
constexpr uint32_t kBufferTooSmall = 603;

// Guards the script and the recorded calls, which every function here reads or changes.
std::mutex g_lock;
FakeDialUpScript g_script;
FakeDialUpCalls g_calls;
// Only the addresses of these three serve, as distinct non-null handles; their values are not
// used.
int g_library;
int g_enumerate;
int g_status;
}  // namespace

OsLibraryHandle OsLoadDialUpLibrary(const char* name) {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_script.Present && std::strcmp(name, "RASAPI32.DLL") == 0 ? &g_library : nullptr;
}

void* OsDialUpFunction(OsLibraryHandle library, const char* name) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Functions are found only through the handle that loading returned, so a null or foreign
    // handle finds none.
    if (library != &g_library) return nullptr;
    if (std::strcmp(name, "RasEnumConnectionsA") == 0) return &g_enumerate;
    if (std::strcmp(name, "RasGetConnectStatusA") == 0 && g_script.HasStatusFunction) return &g_status;
    return nullptr;
}

bool OsUnloadDialUpLibrary(OsLibraryHandle) {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_calls.Unloads;
    return true;
}

uint32_t OsEnumDialUpConnections(void*, void* buffer, uint32_t* bytes, uint32_t* count) {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_calls.Enumerations;
    // Copied before any check, so the buffer must hold at least four readable bytes even when the
    // call then fails.
    std::memcpy(&g_calls.FirstWord, buffer, 4);
    g_calls.Bytes = *bytes;
    g_calls.CountIn = *count;
    // A 412-byte buffer has room for one entry. With two connections scripted, the call reports
    // 824 bytes needed, leaves the count alone and returns 603. On success only the count is
    // written, not the entries.
    if (g_script.Connections > *bytes / kEntrySize) {
        *bytes = kEntrySize * g_script.Connections;
        return kBufferTooSmall;
    }
    *count = g_script.Connections;
    return 0;
}

void ScriptFakeDialUp(const FakeDialUpScript& script) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_script = script;
    g_calls = FakeDialUpCalls{};
}

// Keeps the recorded calls, so connections can come or go in the middle of a test.
void SetFakeDialUpConnections(uint32_t connections) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_script.Connections = connections;
}

FakeDialUpCalls FakeDialUpCallsMade() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_calls;
}

void ResetFakeDialUp() { ScriptFakeDialUp(FakeDialUpScript{}); }
