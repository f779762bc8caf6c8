// Sealed secrets on Linux: libsodium secretbox under a random machine key
// kept in the machine root beside the machine hive (mode 0600), made on
// first use.
#include "os/seal.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "os/posix/hive_store.h"

namespace {

// Sealed form: magic, version, nonce, then the authenticated box.
constexpr unsigned char Magic[3] = {'S', 'V', 1};
constexpr size_t HeaderSize = sizeof Magic + crypto_secretbox_NONCEBYTES;

std::mutex g_keyLock;

// Beside the HKEY_LOCAL_MACHINE hive, so that every process that shares the
// hive (the daemon and a desktop user allowed to write it) shares the key.
std::string KeyPath() { return HivePaths(0).Dir + "/machine.key"; }

// The key file as last read: the key is kept while the file stays the same,
// so that a save or load of many passwords reads it once.
struct KeyCache {
    bool Valid = false;
    std::string Path;
    dev_t Dev = 0;
    ino_t Ino = 0;
    timespec Mtime{};
    unsigned char Key[crypto_secretbox_KEYBYTES];
};
KeyCache g_cache;

bool SameFile(const KeyCache& c, const std::string& path, const struct stat& st) {
    return c.Valid && c.Path == path && c.Dev == st.st_dev && c.Ino == st.st_ino &&
           c.Mtime.tv_sec == st.st_mtim.tv_sec && c.Mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// A regular file of exactly the key's size, opened without blocking.
bool ReadKey(const std::string& path, unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(sizeof key)) {
        close(fd);
        return false;
    }
    if (SameFile(g_cache, path, st)) {
        close(fd);
        std::memcpy(key, g_cache.Key, sizeof key);
        return true;
    }
    size_t got = 0;
    while (got < sizeof key) {
        ssize_t n = read(fd, key + got, sizeof key - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != sizeof key) return false;
    g_cache.Valid = true;
    g_cache.Path = path;
    g_cache.Dev = st.st_dev;
    g_cache.Ino = st.st_ino;
    g_cache.Mtime = st.st_mtim;
    std::memcpy(g_cache.Key, key, sizeof key);
    return true;
}

// The cached key when the file is still the one it came from.
bool CachedKey(const std::string& path, unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(g_cache, path, st)) return false;
    std::memcpy(key, g_cache.Key, sizeof key);
    return true;
}

// The key is written to a private temporary file and linked into place, so
// that two processes starting together end up with the same key.
bool CreateKey(const std::string& path) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    std::string temp = path + ".new." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    fchmod(fd, 0600);
    bool ok = write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    sodium_memzero(key, sizeof key);
    if (ok && link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    unlink(temp.c_str());
    return ok;
}

bool MachineKey(bool create, unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
    std::lock_guard<std::mutex> lock(g_keyLock);
    if (sodium_init() < 0) return false;
    std::string path = KeyPath();
    if (CachedKey(path, key) || ReadKey(path, key)) return true;
    if (!create || !CreateKey(path)) return false;
    return ReadKey(path, key);
}

}  // namespace

bool OsSeal(const std::string& plain, std::string& sealed) {
    sealed.clear();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!MachineKey(true, key)) return false;
    std::string out(HeaderSize + crypto_secretbox_MACBYTES + plain.size(), '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(out.data());
    for (size_t i = 0; i < sizeof Magic; ++i) p[i] = Magic[i];
    unsigned char* nonce = p + sizeof Magic;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    int r = crypto_secretbox_easy(p + HeaderSize, reinterpret_cast<const unsigned char*>(plain.data()),
                                  plain.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    if (r != 0) return false;
    sealed = out;
    return true;
}

bool OsUnseal(const std::string& sealed, std::string& plain) {
    plain.clear();
    if (sealed.size() < HeaderSize + crypto_secretbox_MACBYTES) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(sealed.data());
    for (size_t i = 0; i < sizeof Magic; ++i) {
        if (p[i] != Magic[i]) return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!MachineKey(false, key)) return false;
    std::string out(sealed.size() - HeaderSize - crypto_secretbox_MACBYTES, '\0');
    int r = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), p + HeaderSize,
                                       sealed.size() - HeaderSize, p + sizeof Magic, key);
    sodium_memzero(key, sizeof key);
    if (r != 0) return false;
    plain = out;
    return true;
}

int64_t OsSealKeyGeneration() {
    std::lock_guard<std::mutex> lock(g_keyLock);
    static int64_t generation = 0;
    static bool seen = false, existed = false;
    static std::string lastPath;
    static struct stat last {};
    std::string path = KeyPath();
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    bool same = seen && path == lastPath && exists == existed &&
                (!exists || (st.st_dev == last.st_dev && st.st_ino == last.st_ino &&
                             st.st_mtim.tv_sec == last.st_mtim.tv_sec && st.st_mtim.tv_nsec == last.st_mtim.tv_nsec &&
                             st.st_size == last.st_size));
    if (!same) {
        // A key appearing where there was none is the one a seal made: no
        // secret was sealed under an earlier one since it went.
        if (!(seen && !existed && exists)) ++generation;
        seen = true;
        existed = exists;
        lastPath = path;
        last = st;
    }
    return generation;
}
