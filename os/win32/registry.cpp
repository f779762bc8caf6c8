// The registry on Windows: the system's own, through ADVAPI32 and SHLWAPI.
#include "os/registry.h"

#include <windows.h>
#include <shlwapi.h>

namespace {
// Maps the program's registry interface onto the Win32 calls, passing Win32 error codes back as
// int32_t. An OsRegKey is the HKEY itself, cast by H and K, so nothing is allocated per key and a
// key from open or create must go back through OsRegCloseKey. Reads, writes and deletes act on the
// system registry at once, which is why the batch, hold and version calls at the end do no work.
HKEY H(OsRegKey key) { return reinterpret_cast<HKEY>(key); }
OsRegKey K(HKEY key) { return reinterpret_cast<OsRegKey>(key); }
bool Predefined(OsRegKey key) {
    return H(key) == HKEY_LOCAL_MACHINE || H(key) == HKEY_CURRENT_USER;
}
}  // namespace

OsRegKey OsRegLocalMachine() { return K(HKEY_LOCAL_MACHINE); }
OsRegKey OsRegCurrentUser() { return K(HKEY_CURRENT_USER); }

int32_t OsRegOpenKey(OsRegKey parent, const std::string& path, OsRegAccess access, OsRegKey& key) {
    // Cleared first, so after a failure the caller holds null, which OsRegCloseKey accepts.
    key = nullptr;
    HKEY h = nullptr;
    REGSAM sam = access == OsRegAccess::ReadWrite ? (KEY_READ | KEY_WRITE) : KEY_READ;
    LONG r = RegOpenKeyExA(H(parent), path.c_str(), 0, sam, &h);
    if (r == ERROR_SUCCESS) key = K(h);
    return static_cast<int32_t>(r);
}

int32_t OsRegCreateKey(OsRegKey parent, const std::string& path, OsRegKey& key, bool* created) {
    key = nullptr;
    if (created) *created = false;
    HKEY h = nullptr;
    DWORD disposition = 0;
    LONG r = RegCreateKeyExA(H(parent), path.c_str(), 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, &h, &disposition);
    if (r != ERROR_SUCCESS) return static_cast<int32_t>(r);
    key = K(h);
    // Success alone does not say whether the key is new: opening an existing key also succeeds,
    // and only the disposition tells the two apart.
    if (created) *created = disposition == REG_CREATED_NEW_KEY;
    return OsRegOk;
}

void OsRegCloseKey(OsRegKey key) {
    // The two roots are constants that were never opened here, so callers may pass them to close
    // like any other key and nothing happens.
    if (key && !Predefined(key)) RegCloseKey(H(key));
}

int32_t OsRegQueryValue(OsRegKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size) {
    DWORD t = 0;
    // size goes in as the room in data and comes out as the value's length. With data null and
    // size given, the call only measures.
    DWORD n = size ? *size : 0;
    LONG r = RegQueryValueExA(H(key), name.c_str(), nullptr, &t, static_cast<BYTE*>(data), size ? &n : nullptr);
    if (type) *type = t;
    if (size) *size = n;
    return static_cast<int32_t>(r);
}

int32_t OsRegSetValue(OsRegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) {
    return static_cast<int32_t>(
        RegSetValueExA(H(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), size));
}

int32_t OsRegDeleteValue(OsRegKey key, const std::string& name) {
    return static_cast<int32_t>(RegDeleteValueA(H(key), name.c_str()));
}

int32_t OsRegDeleteTree(OsRegKey parent, const std::string& path) {
    return static_cast<int32_t>(SHDeleteKeyA(H(parent), path.c_str()));
}

int32_t OsRegListSubKeys(OsRegKey key, std::vector<std::string>& names) {
    names.clear();
    for (DWORD i = 0;; ++i) {
        char buf[256];
        // RegEnumKeyExA overwrites n with the name's length, so it must be reset on each pass. 256
        // holds the longest key name, 255 characters, and its terminator.
        DWORD n = sizeof buf;
        LONG r = RegEnumKeyExA(H(key), i, buf, &n, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) return OsRegOk;
        if (r != ERROR_SUCCESS) return static_cast<int32_t>(r);
        names.emplace_back(buf, n);
    }
}

// Takes each value in two steps: the enumeration gives name, type and data length, then
// OsRegQueryValue fetches the bytes into a buffer of that length. An error in the enumeration
// returns at once, leaving the values gathered so far.
int32_t OsRegListValues(OsRegKey key, std::vector<OsRegValue>& values) {
    values.clear();
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLen = sizeof name;
        DWORD type = 0;
        DWORD dataLen = 0;
        LONG r = RegEnumValueA(H(key), i, name, &nameLen, nullptr, &type, nullptr, &dataLen);
        if (r == ERROR_NO_MORE_ITEMS) return OsRegOk;
        if (r != ERROR_SUCCESS) return static_cast<int32_t>(r);
        OsRegValue v;
        v.Name.assign(name, nameLen);
        v.Type = type;
        v.Data.assign(dataLen, '\0');
        uint32_t size = dataLen;
        // Trims to what was really read: a value measured at 12 bytes but read as 8 ends up with
        // 8.
        if (OsRegQueryValue(key, v.Name, &v.Type, v.Data.data(), &size) == OsRegOk) v.Data.resize(size);
        values.push_back(v);
    }
}

void OsRegBeginBatch() {}
int32_t OsRegEndBatch() { return OsRegOk; }
// False because no write was held back, so there is nothing to undo.
bool OsRegCancelBatch() { return false; }
void OsRegHoldForWrite(OsRegKey) {}

// No lock to take: the hook is never called.
void OsRegSetBeforeHoldForTests(void (*)()) {}

int64_t OsRegVersionSeen(OsRegKey) { return -1; }

// The system's registry refuses no store as damaged on its own behalf.
std::vector<std::string> OsRegTakeDamageReports() { return {}; }
