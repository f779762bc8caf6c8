// The dial-up check through the run-time loaded RAS library, and the
// filtered interface list.
#include "engine/interface_detection.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "os/dialup.h"
#include "os/net.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "resources/resource.h"

namespace {
// One lock for the dial-up state: load, unload and every check.
std::mutex g_dialUpLock;
// Null while no library is loaded. The two function pointers below belong to this handle and must
// not be used after it is unloaded.
OsLibraryHandle g_library = nullptr;
void* g_enumerate = nullptr;
void* g_status = nullptr;  // must exist; never called
std::unique_ptr<unsigned char[]> g_buffer;

// The caller must hold g_dialUpLock. The mutex is not recursive, so locking it here again would
// hang LoadDialUpLibrary and UnloadDialUpLibrary.
void UnloadLocked() {
    g_buffer.reset();
    if (g_library) {
        if (OsUnloadDialUpLibrary(g_library)) {
            g_library = nullptr;
            g_enumerate = nullptr;
            g_status = nullptr;
        }
        LogEvent(LogVerbose, LoadText(IDS_RAS_UNLOADED).c_str());
    }
}

uint32_t EntryAddress(const unsigned char* entry) {
    uint32_t address;
    // Copied byte by byte because an entry is plain bytes with no promised alignment. The address
    // stays in network order.
    std::memcpy(&address, entry + 8, 4);
    return address;
}

std::string Dotted(uint32_t address) {
    char text[16];
    OsDottedAddress(address, text);
    return text;
}

std::string Fill(int id, const std::string& value) {
    std::string pattern = LoadText(id);
    // Replaces the first %s by plain text substitution, so a percent sign in value has no effect.
    // A pattern without %s is returned unchanged.
    size_t at = pattern.find("%s");
    if (at != std::string::npos) pattern.replace(at, 2, value);
    return pattern;
}
}  // namespace

int LoadDialUpLibrary() {
    std::lock_guard<std::mutex> lock(g_dialUpLock);
    LogEvent(LogVerbose | LogDetail, LoadText(IDS_RAS_CHECK).c_str());
    if (g_library) UnloadLocked();
    g_library = OsLoadDialUpLibrary("RASAPI32.DLL");
    if (!g_library) {
        LogEvent(LogVerbose, LoadText(IDS_RAS_LOAD_FAILED).c_str());
        return -1;
    }
    LogEvent(LogVerbose, LoadText(IDS_RAS_LOADED).c_str());
    g_enumerate = OsDialUpFunction(g_library, "RasEnumConnectionsA");
    g_status = OsDialUpFunction(g_library, "RasGetConnectStatusA");
    if (!g_enumerate || !g_status) {
        LogEvent(LogVerbose, LoadText(IDS_RAS_NO_FUNCTIONS).c_str());
        UnloadLocked();
        return -1;
    }
    // When memory runs out the load still returns 0; CheckDialUpConnection then finds no buffer
    // and answers -1.
    g_buffer.reset(new (std::nothrow) unsigned char[DialUpBufferSize]());
    if (g_buffer) {
        uint32_t size = DialUpBufferSize;
        // RAS expects the size of one entry in the first four bytes of the buffer before it
        // enumerates.
        std::memcpy(g_buffer.get(), &size, 4);
    }
    return 0;
}

void UnloadDialUpLibrary() {
    std::lock_guard<std::mutex> lock(g_dialUpLock);
    UnloadLocked();
}

int CheckDialUpConnection() {
    std::lock_guard<std::mutex> lock(g_dialUpLock);
    if (!g_library || !g_enumerate) {
        LogEvent(LogVerbose | LogDetail, LoadText(IDS_RAS_NONE_LAN).c_str());
        return -1;
    }
    // Both are passed by address and set anew for each check, so a result from an earlier call
    // does not carry over.
    uint32_t bytes = DialUpBufferSize;
    uint32_t count = 1;
    if (!g_buffer || OsEnumDialUpConnections(g_enumerate, g_buffer.get(), &bytes, &count) != 0) {
        LogEvent(LogVerbose | LogDetail, LoadText(IDS_RAS_ENUM_FAILED).c_str());
        return -1;
    }
    if (count > 0) {
        LogEvent(LogVerbose | LogDetail, LoadText(IDS_RAS_CONNECTED).c_str());
        return 1;
    }
    LogEvent(LogVerbose | LogDetail, LoadText(IDS_RAS_NOT_CONNECTED).c_str());
    return 0;
}

int ListInterfaces(unsigned char (&area)[InterfaceAreaSize]) {
    int bytes = OsListInterfaceEntries(area, InterfaceAreaSize);
    if (bytes <= 0) return 0;
    // Keeps the count within area: 152 bytes make 2 entries, and more than 760 still make 10.
    if (bytes > InterfaceAreaSize) bytes = InterfaceAreaSize;
    return bytes / InterfaceEntrySize;
}

bool IsUsableInterface(const unsigned char* entry) {
    uint32_t flags;
    std::memcpy(&flags, entry, 4);
    uint32_t address = EntryAddress(entry);
    std::string dotted = Dotted(address);
    if (flags & InterfaceLoopbackFlag) {
        LogEvent(LogVerbose, Fill(IDS_INTERFACE_LOOPBACK, dotted).c_str());
        return false;
    }
    const unsigned char* b = entry + 8;
    // The bytes are in network order, so b[0] is the first number of the dotted text. The mask
    // covers 172.16 to 172.31: 31 & 0xF0 is 16, while 32 & 0xF0 is 32.
    bool isPrivate = b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168);
    if (isPrivate) {
        LogEvent(LogVerbose, "IP number", dotted.c_str(), "is in a private range and will be ignored");
        return false;
    }
    LogEvent(LogVerbose, Fill(IDS_INTERFACE_OK, dotted).c_str());
    return true;
}

uint32_t SelectInterfaceAddress(int32_t index) {
    unsigned char area[InterfaceAreaSize] = {};
    int count = ListInterfaces(area);
    uint32_t result = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = area + i * InterfaceEntrySize;
        if (!IsUsableInterface(entry)) continue;
        // Stored before the index is tested, which yields the last usable address when index is
        // too large. With usable A, B and C, index 1 stops at B and index 5 ends with C; a
        // negative index also ends with C.
        result = EntryAddress(entry);
        if (index == 0) break;
        --index;
    }
    return result;
}

std::vector<std::string> UsableInterfaceTexts() {
    unsigned char area[InterfaceAreaSize] = {};
    int count = ListInterfaces(area);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = area + i * InterfaceEntrySize;
        // Must keep the same filter and order as SelectInterfaceAddress, or a position in this
        // list would select a different address there.
        if (IsUsableInterface(entry)) texts.push_back(Dotted(EntryAddress(entry)));
    }
    return texts;
}

// Writes the layout that IsUsableInterface and EntryAddress read: flags at offset 0, address at 8.
// The family 2 at offset 4 is IPv4, and the remaining bytes are zero.
void MakeInterfaceEntry(unsigned char* entry, uint32_t flags, uint32_t address) {
    std::memset(entry, 0, InterfaceEntrySize);
    std::memcpy(entry, &flags, 4);
    uint16_t family = 2;
    std::memcpy(entry + 4, &family, 2);
    std::memcpy(entry + 8, &address, 4);
}
