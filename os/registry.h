// The registry as the system needs it: keys below the two predefined roots,
// values with their registry type, and batches of writes that land together.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OsRegKeyObject;
using OsRegKey = OsRegKeyObject*;

// The predefined roots; closing them does nothing.
OsRegKey OsRegLocalMachine();
OsRegKey OsRegCurrentUser();

// Registry types, numbered as the Windows registry numbers them.
enum : uint32_t {
    OsRegTypeNone = 0,
    OsRegTypeText = 1,    // REG_SZ
    OsRegTypeBinary = 3,  // REG_BINARY
    OsRegTypeNumber = 4,  // REG_DWORD
};

// Results, numbered as the Windows error codes they stand for.
enum : int32_t {
    OsRegOk = 0,
    OsRegNotFound = 2,        // ERROR_FILE_NOT_FOUND
    OsRegAccessDenied = 5,    // ERROR_ACCESS_DENIED
    OsRegInvalid = 87,        // ERROR_INVALID_PARAMETER
    OsRegMoreData = 234,      // ERROR_MORE_DATA
    OsRegBadStore = 1009,     // ERROR_BADDB: the store cannot be read or written
    OsRegKeyDeleted = 1018,   // ERROR_KEY_DELETED
};

enum class OsRegAccess { Read, ReadWrite };

// path is relative to parent, parts joined by backslashes; the empty path
// opens parent itself again. Names compare without regard to ASCII case.
int32_t OsRegOpenKey(OsRegKey parent, const std::string& path, OsRegAccess access, OsRegKey& key);
// Opens with read and write access, creating the key and missing parents.
int32_t OsRegCreateKey(OsRegKey parent, const std::string& path, OsRegKey& key, bool* created = nullptr);
void OsRegCloseKey(OsRegKey key);

// On entry *size is the room in data (data may be null with room 0); on
// return it is the value's full size. OsRegMoreData when the data does not
// fit, in which case data holds nothing reliable. The empty name is the
// key's default value.
int32_t OsRegQueryValue(OsRegKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size);
int32_t OsRegSetValue(OsRegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size);
int32_t OsRegDeleteValue(OsRegKey key, const std::string& name);
// Deletes the key at path below parent together with everything below it.
int32_t OsRegDeleteTree(OsRegKey parent, const std::string& path);

struct OsRegValue {
    std::string Name;
    uint32_t Type = OsRegTypeNone;
    std::string Data;
};
int32_t OsRegListSubKeys(OsRegKey key, std::vector<std::string>& names);
int32_t OsRegListValues(OsRegKey key, std::vector<OsRegValue>& values);

// Registry writes of the calling thread between Begin and End reach the
// store as one change per hive where the store keeps hives as files (other
// processes then see all of them or none); calls nest. Where the system's
// own registry is used this only brackets the calls.
void OsRegBeginBatch();
// OsRegOk, or the failure of a write that the end of the outermost batch
// made (a full disk); an inner end writes nothing and gives OsRegOk.
int32_t OsRegEndBatch();
// Drops every write of the current batch, which then ends with nothing of it
// in the store; false where that cannot be done (no batch, or a registry
// that took each write as it came).
bool OsRegCancelBatch();
// In a batch: takes the writer lock of root's hive now, so that what the
// batch reads from here on is what its writes replace, with no other writer
// in between. Where the system's own registry is used, nothing.
void OsRegHoldForWrite(OsRegKey root);
// Tests only: called once, on the next OsRegHoldForWrite in a batch, right
// before the lock is taken (a test lets another writer in there).
void OsRegSetBeforeHoldForTests(void (*hook)());

// Which version of the hive under root (a root key) the calling thread last
// read or wrote: the same number while nobody has changed the hive in
// between, a new one for every change (by this process or another). -1
// where the registry cannot tell (the system's own registry).
int64_t OsRegVersionSeen(OsRegKey root);

// The stores refused as damaged since the last call, one text per file and
// reason; a file is reported again only after it was read well once more.
std::vector<std::string> OsRegTakeDamageReports();

// Owns one open key.
class OsRegKeyHandle {
public:
    OsRegKeyHandle() = default;
    explicit OsRegKeyHandle(OsRegKey key) : key_(key) {}
    OsRegKeyHandle(const OsRegKeyHandle&) = delete;
    OsRegKeyHandle& operator=(const OsRegKeyHandle&) = delete;
    OsRegKeyHandle(OsRegKeyHandle&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    OsRegKeyHandle& operator=(OsRegKeyHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            key_ = other.key_;
            other.key_ = nullptr;
        }
        return *this;
    }
    ~OsRegKeyHandle() { Reset(); }
    OsRegKey Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    void Reset() {
        if (key_) OsRegCloseKey(key_);
        key_ = nullptr;
    }

private:
    OsRegKey key_ = nullptr;
};

// Brackets a batch for one scope.
class OsRegBatch {
public:
    OsRegBatch() { OsRegBeginBatch(); }
    ~OsRegBatch() { End(); }
    // Ends the batch before the scope does; what OsRegEndBatch gives.
    int32_t End() {
        if (ended_) return OsRegOk;
        ended_ = true;
        return OsRegEndBatch();
    }
    OsRegBatch(const OsRegBatch&) = delete;
    OsRegBatch& operator=(const OsRegBatch&) = delete;

private:
    bool ended_ = false;
};
