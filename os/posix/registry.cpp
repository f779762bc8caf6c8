// The registry on Linux: one REGEDIT4 hive file per root in the machine root,
// replaced atomically under an advisory lock that every process shares.
#include "os/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>

#include "os/paths.h"
#include "os/posix/hive_file.h"
#include "os/posix/hive_store.h"
#include "os/posix/machine_root.h"
#include "os/posix/plain_file.h"

struct OsRegKeyObject {
    int Hive;
    std::string Path;
    bool Write;
    bool Predefined;
    std::string Folded = HiveFoldName(Path);
    // The key as last found, in the set of keys with this id: a pass asks
    // for many values of one key.
    uint64_t FoundIn = 0;
    const HiveKey* Found = nullptr;
};

namespace {

OsRegKeyObject g_roots[2] = {{0, std::string(), true, true}, {1, std::string(), true, true}};

const HiveKey* Resolve(OsRegKey key, const HiveData& data) {
    if (key->Predefined) return data.FindFolded(std::string());
    if (key->FoundIn != data.Id) {
        key->Found = data.FindFolded(key->Folded);
        key->FoundIn = data.Id;
    }
    return key->Found;
}
// The same key in a hive being changed.
HiveKey* Resolve(OsRegKey key, HiveData& data) {
    return const_cast<HiveKey*>(Resolve(key, static_cast<const HiveData&>(data)));
}
const char* const RootNames[2] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

// Canonical path below the root: parts checked, no stray backslashes.
bool FullPath(OsRegKey parent, const std::string& path, std::string& full) {
    std::vector<std::string> parts;
    if (!HiveSplitPath(path, parts)) return false;
    full = parent->Path;
    for (const std::string& p : parts) {
        if (!full.empty()) full += '\\';
        full += p;
    }
    return true;
}

// Damaged files are reported once until they read again; the reports wait
// for the settings layer to take them.
std::mutex g_alertLock;
std::set<std::string> g_reported;
std::vector<std::string> g_pendingReports;

void ReportDamaged(const std::string& file, const std::string& why) {
    std::lock_guard<std::mutex> lock(g_alertLock);
    if (!g_reported.insert(file).second) return;
    std::string message = "Registry file " + file + " cannot be read (" + why + "); it is left unchanged.";
    g_pendingReports.push_back(std::move(message));
}

void ReportRefusedLock(const std::string& lock) {
    std::lock_guard<std::mutex> hold(g_alertLock);
    static std::set<std::string> told;
    if (!told.insert(lock).second) return;
    std::string message =
        "The lock file " + lock + " is a symbolic link or not a regular file; the registry file beside it is not written.";
    g_pendingReports.push_back(std::move(message));
}

void ReportReadable(const std::string& file) {
    std::lock_guard<std::mutex> lock(g_alertLock);
    g_reported.erase(file);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Which version of a hive file was read: files are only ever replaced whole,
// so a new version is a new inode.
struct FileStamp {
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = -1;
    timespec Mtime{};
    bool operator==(const FileStamp& o) const {
        return Dev == o.Dev && Ino == o.Ino && Size == o.Size && Mtime.tv_sec == o.Mtime.tv_sec &&
               Mtime.tv_nsec == o.Mtime.tv_nsec;
    }
};

FileStamp StampOf(const struct stat& st) { return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// The stamp of the file as it is now; Size -1 when it is missing.
FileStamp CurrentStamp(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FileStamp{};
    return StampOf(st);
}

// What a hive file may be: a regular file, read without ever blocking (a
// FIFO or a device in its place is refused), and at most this large.
constexpr off_t MaxHiveBytes = static_cast<off_t>(HiveMaxBytes);

// One parsed version of a hive file, shared read-only by every reader
// until the file is replaced.
struct ParsedHive {
    std::shared_ptr<const HiveData> Data;
    std::shared_ptr<const std::string> Text;  // the file's bytes ("" when missing)
    FileStamp Stamp;                          // Size -1 when missing
    int64_t Version = 0;
};

// The last version parsed of each hive file: a reader whose file has not
// been replaced since takes it without reading and parsing the file again.
std::mutex g_parsedLock;
std::string g_parsedFile[2];
ParsedHive g_parsed[2];
bool g_parsedSettled[2];
// Numbers for the versions of each hive; a missing file is a new version at
// every read.
std::atomic<int64_t> g_lastVersion[2];
// The version the thread last read or wrote, per hive.
thread_local int64_t t_versionSeen[2] = {-1, -1};

int HiveIndex(const char* rootName) { return std::strcmp(rootName, RootNames[0]) == 0 ? 0 : 1; }

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A file changed in place (a hand edit) within the file system's timestamp
// tick of the moment it was read could change again without a new stamp;
// for such a version the next reader compares the file's bytes instead.
bool Settled(const FileStamp& stamp) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(stamp.Mtime) + 100000000 < Nanoseconds(now);
}

void RememberParsed(int hive, const std::string& file, const ParsedHive& parsed) {
    bool settled = Settled(parsed.Stamp);
    std::lock_guard<std::mutex> lock(g_parsedLock);
    g_parsedFile[hive] = file;
    g_parsed[hive] = parsed;
    g_parsedSettled[hive] = settled;
}

int32_t ReadHiveFile(const HiveFiles& files, const char* rootName, ParsedHive& out) {
    int hive = HiveIndex(rootName);
    // The version kept, while the file is still the one it came from: one
    // stat instead of an open.
    {
        ParsedHive kept;
        {
            std::lock_guard<std::mutex> lock(g_parsedLock);
            if (g_parsed[hive].Data && g_parsedFile[hive] == files.File && g_parsedSettled[hive]) kept = g_parsed[hive];
        }
        struct stat st;
        if (kept.Data && stat(files.File.c_str(), &st) == 0 && S_ISREG(st.st_mode) && StampOf(st) == kept.Stamp) {
            out = kept;
            return OsRegOk;
        }
    }
    int fd = open(files.File.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) return OsRegBadStore;
        auto empty = std::make_shared<HiveData>();
        empty->Create(std::string());
        out = ParsedHive{std::move(empty), std::make_shared<const std::string>(), FileStamp{}, ++g_lastVersion[hive]};
        return OsRegOk;
    }
    struct stat st;
    const char* refused = nullptr;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return OsRegBadStore;
    }
    std::string text, error;
    FileStamp stamp;
    ParsedHive unsettled;  // the kept version, when its file may have changed in the same tick
    if (!S_ISREG(st.st_mode)) {
        refused = "not a regular file";
    } else if (st.st_size > MaxHiveBytes) {
        refused = "larger than 16 MB";
    } else {
        stamp = StampOf(st);
        {
            std::lock_guard<std::mutex> lock(g_parsedLock);
            if (g_parsed[hive].Data && g_parsedFile[hive] == files.File && g_parsed[hive].Stamp == stamp) {
                if (g_parsedSettled[hive]) {
                    out = g_parsed[hive];
                    close(fd);
                    return OsRegOk;
                }
                unsettled = g_parsed[hive];
            }
        }
        text.reserve(static_cast<size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                close(fd);
                return OsRegBadStore;
            }
            if (n == 0) break;
            text.append(buf, static_cast<size_t>(n));
            // A file that grows while it is read.
            if (text.size() > static_cast<size_t>(MaxHiveBytes)) {
                refused = "larger than 16 MB";
                break;
            }
        }
    }
    close(fd);
    if (refused) {
        ReportDamaged(files.File, refused);
        return OsRegBadStore;
    }
    if (unsettled.Data && *unsettled.Text == text) {
        // The same bytes: the version kept stands, without parsing again.
        out = unsettled;
        RememberParsed(hive, files.File, out);
        return OsRegOk;
    }
    auto data = std::make_shared<HiveData>();
    if (!ParseHive(text, rootName, *data, &error)) {
        ReportDamaged(files.File, error);
        return OsRegBadStore;
    }
    ReportReadable(files.File);
    out = ParsedHive{std::move(data), std::make_shared<const std::string>(std::move(text)), stamp, ++g_lastVersion[hive]};
    RememberParsed(hive, files.File, out);
    return OsRegOk;
}

int32_t WriteHiveText(const HiveFiles& files, const std::string& text) {
    // Never a file that every reader would refuse.
    if (text.size() > HiveMaxBytes) return OsRegBadStore;
    // A fresh file: whatever was left under the temporary name (even a FIFO) is not opened.
    unlink(files.Temp.c_str());
    int fd = open(files.Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return OsRegAccessDenied;
    fchmod(fd, 0600);
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(files.Temp.c_str(), files.File.c_str()) != 0) {
        unlink(files.Temp.c_str());
        return OsRegBadStore;
    }
    // The rename itself must survive a crash too.
    int dfd = open(files.Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return OsRegOk;
}

// One version of a hive, read once and kept for a batch; changed in a
// private copy.
struct HiveState {
    bool Loaded = false;
    HiveFiles Files;
    HiveLock Lock;
    bool Locked = false;
    ParsedHive Read;
    std::shared_ptr<HiveData> Changed;  // the copy being changed, once there is a change
    bool Dirty = false;
    int32_t Error = OsRegOk;
    const HiveData& Data() const { return Changed ? *Changed : *Read.Data; }
    HiveData& Writable() {
        if (!Changed) Changed = std::make_shared<HiveData>(*Read.Data);
        return *Changed;
    }
};

int32_t LoadState(int hive, HiveState& st) {
    st.Changed.reset();
    st.Error = ReadHiveFile(st.Files, RootNames[hive], st.Read);
    st.Loaded = st.Error == OsRegOk;
    if (st.Loaded) t_versionSeen[hive] = st.Read.Version;
    return st.Error;
}

// Writes the hive unless its text would be what the file already holds.
int32_t StoreState(int hive, HiveState& st) {
    if (!st.Changed) return OsRegOk;
    std::string text = FormatHive(*st.Changed, RootNames[hive]);
    if (st.Read.Stamp.Size >= 0 && text == *st.Read.Text) return OsRegOk;
    int32_t r = WriteHiveText(st.Files, text);
    if (r == OsRegOk) {
        // What was written is the version the next reader finds.
        st.Read = ParsedHive{std::move(st.Changed), std::make_shared<const std::string>(std::move(text)),
                             CurrentStamp(st.Files.File), ++g_lastVersion[hive]};
        st.Changed.reset();
        t_versionSeen[hive] = st.Read.Version;
        RememberParsed(hive, st.Files.File, st.Read);
    }
    return r;
}

// Takes the writer lock; a version read before it is kept when the file
// has not been replaced since.
int32_t LockState(int hive, HiveState& st) {
    if (st.Locked) return st.Error;
    if (st.Files.File.empty()) st.Files = HivePaths(hive);
    int32_t r = st.Lock.Acquire(st.Files);
    if (r != OsRegOk) return st.Error = r;
    st.Locked = true;
    if (st.Loaded && st.Error == OsRegOk && CurrentStamp(st.Files.File) == st.Read.Stamp) return OsRegOk;
    return LoadState(hive, st);
}

// Where a batch keeps the hives it uses: read once, locked from its first
// change, written once at its end.
struct Batch {
    int Depth = 0;
    bool Cancelled = false;
    int32_t WriteError = OsRegOk;  // the first write of the batch that failed
    HiveState Hives[2];
};
thread_local Batch t_batch;

int32_t FinishState(int hive, bool write) {
    HiveState& st = t_batch.Hives[hive];
    int32_t written = OsRegOk;
    if (write && st.Locked && st.Dirty && st.Error == OsRegOk) written = StoreState(hive, st);
    if (written != OsRegOk && t_batch.WriteError == OsRegOk) t_batch.WriteError = written;
    st.Lock.Release();
    st.Locked = false;
    st.Loaded = false;
    st.Files = HiveFiles{};
    st.Read = ParsedHive{};
    st.Changed.reset();
    st.Dirty = false;
    st.Error = OsRegOk;
    return written;
}

// Runs look on the hive as it stands, without the lock: files are only ever
// replaced whole, so a reader sees one version or the next. In a batch the
// version first read serves every later look.
template <typename F>
int32_t ReadHive(int hive, F look) {
    if (t_batch.Depth > 0) {
        HiveState& st = t_batch.Hives[hive];
        if (!st.Loaded && st.Error == OsRegOk) {
            st.Files = HivePaths(hive);
            LoadState(hive, st);
        }
        if (st.Error != OsRegOk) return st.Error;
        return look(st.Data());
    }
    ParsedHive parsed;
    int32_t r = ReadHiveFile(HivePaths(hive), RootNames[hive], parsed);
    if (r != OsRegOk) return r;
    t_versionSeen[hive] = parsed.Version;
    return look(*parsed.Data);
}

// Runs change on the hive under its lock and writes the result when change
// reports a modification. change returns a result code and sets modified.
template <typename F>
int32_t ChangeHive(int hive, F change) {
    if (t_batch.Depth > 0) {
        // Locks are taken in hive order, so that two batches never wait on each other.
        if (hive == 0 && t_batch.Hives[1].Locked) FinishState(1, !t_batch.Cancelled);
        HiveState& st = t_batch.Hives[hive];
        if (st.Error != OsRegOk) return st.Error;
        int32_t r = LockState(hive, st);
        if (r != OsRegOk) return r;
        bool modified = false;
        r = change(st.Writable(), modified);
        if (modified) st.Dirty = true;
        return r;
    }
    HiveState st;
    int32_t r = LockState(hive, st);
    if (r != OsRegOk) return r;
    bool modified = false;
    r = change(st.Writable(), modified);
    if (modified) {
        int32_t w = StoreState(hive, st);
        if (r == OsRegOk) r = w;
    }
    return r;
}

}  // namespace

// ---- hive files ----

HiveFiles HivePaths(int hive) {
    HiveFiles files;
    std::string dir = MachineRootPath();
    if (hive == 0 && !std::getenv("SKYVANE_ROOT") && geteuid() != 0) {
        // HKLM is the system's hive where this user may write it, else the
        // user's own copy.
        const std::string system = "/var/lib/skyvane";
        std::string file = system + "/system.reg";
        bool writable = access(system.c_str(), W_OK | X_OK) == 0 &&
                        (access(file.c_str(), W_OK) == 0 || (errno == ENOENT));
        if (writable) dir = system;
    }
    files.File = dir + (hive == 0 ? "/system.reg" : "/user.reg");
    files.Lock = files.File + ".lock";
    files.Temp = files.File + ".new";
    files.Dir = dir;
    return files;
}

int32_t HiveLock::Acquire(const HiveFiles& files) {
    Release();
    int fd = OpenPlainFile(files.Lock.c_str(), O_RDWR | O_CREAT);
    // Every write starts here: a machine root removed meanwhile is made again.
    if (fd < 0 && errno == ENOENT && files.Dir == MachineRootPath() && !OsMachineRoot().empty())
        fd = OpenPlainFile(files.Lock.c_str(), O_RDWR | O_CREAT);
    if (fd < 0 && RefusedPlainFile(errno)) {
        ReportRefusedLock(files.Lock);
        return OsRegBadStore;
    }
    if (fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? OsRegAccessDenied : OsRegBadStore;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return OsRegBadStore;
        }
    }
    fd_ = fd;
    return OsRegOk;
}

void HiveLock::Release() {
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
    }
    fd_ = -1;
}

int32_t LoadHiveFile(const HiveFiles& files, const char* rootName, HiveData& data) {
    ParsedHive parsed;
    int32_t r = ReadHiveFile(files, rootName, parsed);
    if (r == OsRegOk) data = *parsed.Data;
    return r;
}

int32_t WriteHiveFile(const HiveFiles& files, const char* rootName, const HiveData& data) {
    return WriteHiveText(files, FormatHive(data, rootName));
}

// ---- the registry calls ----

OsRegKey OsRegLocalMachine() { return &g_roots[0]; }
OsRegKey OsRegCurrentUser() { return &g_roots[1]; }

int32_t OsRegOpenKey(OsRegKey parent, const std::string& path, OsRegAccess access, OsRegKey& key) {
    key = nullptr;
    std::string full;
    if (!parent) return OsRegInvalid;
    if (!FullPath(parent, path, full)) return OsRegInvalid;
    std::string canonical;
    int32_t r = ReadHive(parent->Hive, [&](const HiveData& data) -> int32_t {
        if (!parent->Path.empty() && !Resolve(parent, data)) return OsRegKeyDeleted;
        const HiveKey* found = data.Find(full);
        if (!found) return OsRegNotFound;
        canonical = found->Path;
        return OsRegOk;
    });
    if (r != OsRegOk) return r;
    key = new OsRegKeyObject{parent->Hive, canonical, access == OsRegAccess::ReadWrite, false};
    return OsRegOk;
}

int32_t OsRegCreateKey(OsRegKey parent, const std::string& path, OsRegKey& key, bool* created) {
    key = nullptr;
    if (created) *created = false;
    std::string full;
    if (!parent) return OsRegInvalid;
    if (!FullPath(parent, path, full)) return OsRegInvalid;
    if (!parent->Write) return OsRegAccessDenied;
    std::string canonical;
    bool isNew = false;
    int32_t r = ChangeHive(parent->Hive, [&](HiveData& data, bool& modified) -> int32_t {
        if (!parent->Path.empty() && !Resolve(parent, data)) return OsRegKeyDeleted;
        HiveKey& k = data.Create(full, &isNew);
        modified = isNew;
        canonical = k.Path;
        return OsRegOk;
    });
    if (r != OsRegOk) return r;
    if (created) *created = isNew;
    key = new OsRegKeyObject{parent->Hive, canonical, true, false};
    return OsRegOk;
}

void OsRegCloseKey(OsRegKey key) {
    if (key && !key->Predefined) delete key;
}

int32_t OsRegQueryValue(OsRegKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size) {
    if (!key) return OsRegInvalid;
    return ReadHive(key->Hive, [&](const HiveData& hive) -> int32_t {
        const HiveKey* k = Resolve(key, hive);
        if (!k) return OsRegKeyDeleted;
        const OsRegValue* v = k->FindValue(name);
        if (!v) return OsRegNotFound;
        if (type) *type = v->Type;
        uint32_t room = size ? *size : 0;
        uint32_t need = static_cast<uint32_t>(v->Data.size());
        if (size) *size = need;
        if (!data) return OsRegOk;
        if (need > room) return OsRegMoreData;
        std::memcpy(data, v->Data.data(), need);
        return OsRegOk;
    });
}

int32_t OsRegSetValue(OsRegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) {
    if (!key) return OsRegInvalid;
    if (!key->Write) return OsRegAccessDenied;
    if (!name.empty() && !HiveNameUsable(name)) return OsRegInvalid;
    std::string bytes(static_cast<const char*>(data), data ? size : 0);
    return ChangeHive(key->Hive, [&](HiveData& hive, bool& modified) -> int32_t {
        HiveKey* k = Resolve(key, hive);
        if (!k) return OsRegKeyDeleted;
        OsRegValue* v = k->FindValue(name);
        if (v) {
            modified = v->Type != type || v->Data != bytes;
            v->Type = type;
            v->Data = bytes;
        } else {
            k->Values.push_back(OsRegValue{name, type, bytes});
            modified = true;
        }
        return OsRegOk;
    });
}

int32_t OsRegDeleteValue(OsRegKey key, const std::string& name) {
    if (!key) return OsRegInvalid;
    if (!key->Write) return OsRegAccessDenied;
    return ChangeHive(key->Hive, [&](HiveData& hive, bool& modified) -> int32_t {
        HiveKey* k = Resolve(key, hive);
        if (!k) return OsRegKeyDeleted;
        std::string folded = HiveFoldName(name);
        for (auto it = k->Values.begin(); it != k->Values.end(); ++it) {
            if (HiveFoldName(it->Name) == folded) {
                k->Values.erase(it);
                modified = true;
                return OsRegOk;
            }
        }
        return OsRegNotFound;
    });
}

int32_t OsRegDeleteTree(OsRegKey parent, const std::string& path) {
    std::string full;
    if (!parent) return OsRegInvalid;
    if (!FullPath(parent, path, full)) return OsRegInvalid;
    if (!parent->Write) return OsRegAccessDenied;
    if (full.empty()) return OsRegAccessDenied;
    return ChangeHive(parent->Hive, [&](HiveData& hive, bool& modified) -> int32_t {
        modified = hive.EraseTree(full);
        return modified ? OsRegOk : OsRegNotFound;
    });
}

int32_t OsRegListSubKeys(OsRegKey key, std::vector<std::string>& names) {
    names.clear();
    if (!key) return OsRegInvalid;
    return ReadHive(key->Hive, [&](const HiveData& hive) -> int32_t {
        if (!Resolve(key, hive)) return OsRegKeyDeleted;
        names = hive.SubKeyNames(key->Path);
        return OsRegOk;
    });
}

int32_t OsRegListValues(OsRegKey key, std::vector<OsRegValue>& values) {
    values.clear();
    if (!key) return OsRegInvalid;
    return ReadHive(key->Hive, [&](const HiveData& hive) -> int32_t {
        const HiveKey* k = Resolve(key, hive);
        if (!k) return OsRegKeyDeleted;
        values = k->Values;
        return OsRegOk;
    });
}

void OsRegBeginBatch() { ++t_batch.Depth; }

int64_t OsRegVersionSeen(OsRegKey root) { return t_versionSeen[root == OsRegCurrentUser() ? 1 : 0]; }

int32_t OsRegEndBatch() {
    if (t_batch.Depth <= 0) return OsRegOk;
    if (--t_batch.Depth > 0) return OsRegOk;
    bool write = !t_batch.Cancelled;
    FinishState(0, write);
    FinishState(1, write);
    t_batch.Cancelled = false;
    int32_t error = t_batch.WriteError;
    t_batch.WriteError = OsRegOk;
    return error;
}

namespace {
std::atomic<void (*)()> g_beforeHold{nullptr};
}  // namespace

void OsRegSetBeforeHoldForTests(void (*hook)()) { g_beforeHold = hook; }

void OsRegHoldForWrite(OsRegKey root) {
    if (t_batch.Depth <= 0 || !root) return;
    if (void (*hook)() = g_beforeHold.exchange(nullptr)) hook();
    int hive = root->Hive;
    // The same order as every change takes the locks.
    if (hive == 0 && t_batch.Hives[1].Locked) FinishState(1, !t_batch.Cancelled);
    HiveState& st = t_batch.Hives[hive];
    int32_t before = st.Error;
    // Without the lock (a read-only root) the batch reads as before, and its
    // first change fails as it would have.
    if (LockState(hive, st) != OsRegOk && !st.Locked) st.Error = before;
}

bool OsRegCancelBatch() {
    if (t_batch.Depth <= 0) return false;
    t_batch.Cancelled = true;
    return true;
}

std::vector<std::string> OsRegTakeDamageReports() {
    std::lock_guard<std::mutex> lock(g_alertLock);
    std::vector<std::string> reports;
    reports.swap(g_pendingReports);
    return reports;
}
