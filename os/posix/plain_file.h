// Files of the machine root that the program opens for writing (the log,
// the lock files): never through a symbolic link planted there, and only a
// regular file, so nobody can point the program's writes elsewhere.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// The descriptor, or -1 with errno set (ELOOP for a link, EINVAL for
// anything but a regular file). flags as for open(); O_CREAT creates with
// mode 0600.
inline int OpenPlainFile(const char* path, int flags) {
    int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK stays: on a regular file it changes no read, write or
    // flock, and clearing it cost two more calls per log line.
    return fd;
}

// Whether the last OpenPlainFile failed because of what the path is.
inline bool RefusedPlainFile(int error) { return error == ELOOP || error == EINVAL; }
