// Machine-wide named lock on POSIX: flock on "<name>.lock" in the machine
// root. Each take opens its own descriptor, so two threads of one process
// exclude each other as two processes do; the lock ends with the holder.
#include "os/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "os/paths.h"
#include "os/posix/plain_file.h"
#include <cstdio>

struct OsNamedMutexObject {
    std::string Path;
    std::mutex Lock;  // guards HeldFd
    int HeldFd = -1;
};

OsNamedMutex OsCreateNamedMutex(const char* name) {
    if (!name || !*name) return nullptr;
    std::string root = OsMachineRoot();
    if (root.empty()) return nullptr;
    std::string path = root + "/" + name + ".lock";
    int fd = OpenPlainFile(path.c_str(), O_RDWR | O_CREAT);
    if (fd < 0) {
        if (RefusedPlainFile(errno))
            std::fprintf(stderr, "skyvane: the lock file %s is a symbolic link or not a regular file; it is not used\n",
                         path.c_str());
        return nullptr;
    }
    close(fd);
    auto* mutex = new OsNamedMutexObject;
    mutex->Path = path;
    return mutex;
}

bool OsTryTakeNamedMutex(OsNamedMutex mutex) {
    if (!mutex) return false;
    int fd = OpenPlainFile(mutex->Path.c_str(), O_RDWR | O_CREAT);
    if (fd < 0) return false;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex->Lock);
    mutex->HeldFd = fd;
    return true;
}

void OsReleaseNamedMutex(OsNamedMutex mutex) {
    if (!mutex) return;
    std::lock_guard<std::mutex> lock(mutex->Lock);
    if (mutex->HeldFd >= 0) {
        close(mutex->HeldFd);  // ends the flock
        mutex->HeldFd = -1;
    }
}

void OsCloseNamedMutex(OsNamedMutex mutex) {
    if (!mutex) return;
    OsReleaseNamedMutex(mutex);
    delete mutex;
}
