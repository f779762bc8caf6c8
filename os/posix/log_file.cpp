// Log file lines on POSIX: O_APPEND plus a non-blocking exclusive flock, so a
// file held by another writer loses the line instead of stalling the caller.
#include "os/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "os/charset.h"
#include "os/paths.h"
#include "os/posix/plain_file.h"

namespace {
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

const char OsLogLineEnd[] = "\n";

namespace {
std::atomic<bool> g_echo{false};

std::string FileLine(const std::string& text) {
    std::string line = OsGbkToUtf8(text);
    // Without a converter keep the bytes rather than write an empty line.
    if (line.empty()) line = text;
    // A message of several lines (a logged request) keeps Linux line ends too.
    for (size_t at; (at = line.find("\r\n")) != std::string::npos;) line.erase(at, 1);
    return line + OsLogLineEnd;
}
}  // namespace

void OsEchoLogLinesToStandardError(bool on) { g_echo = on; }

bool OsAppendLogFileLine(const std::string& path, const std::string& text) {
    if (g_echo) {
        std::string line = FileLine(text);
        WriteAll(STDERR_FILENO, line.data(), line.size());
    }
    if (path.empty()) return false;
    Fd fd(OpenPlainFile(path.c_str(), O_WRONLY | O_APPEND | O_CREAT));
    if (fd.get() < 0) {
        // Said once: the log cannot say it itself.
        static std::atomic<bool> told{false};
        if (RefusedPlainFile(errno) && !told.exchange(true))
            std::fprintf(stderr, "skyvane: the log file %s is a symbolic link or not a regular file; nothing is "
                                 "written to it\n", path.c_str());
        return false;
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // One write per line, so a reader never sees half a line.
    std::string line = FileLine(text);
    return WriteAll(fd.get(), line.data(), line.size());
}

std::string OsDefaultLogFilePath() { return OsMachineRoot() + "/skyvane.log"; }
