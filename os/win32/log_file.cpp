// Log file lines on Windows: the file is opened for each line, one writer at a
// time while others may read it, so it can also be copied or deleted between
// lines; it keeps the GBK bytes.
#include "os/log_file.h"

#include <windows.h>

#include "os/paths.h"

namespace {
class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// A reader that does not share writing (an indexer, a virus scanner) or the
// other instance's line holds the file for a moment; a line waits that long.
constexpr int kSharingRetries = 25;
constexpr DWORD kSharingRetryMs = 10;

HANDLE OpenForAppending(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || attempt == kSharingRetries)
            return INVALID_HANDLE_VALUE;
        Sleep(kSharingRetryMs);
    }
}
}  // namespace

const char OsLogLineEnd[] = "\r\n";

void OsEchoLogLinesToStandardError(bool) {}

bool OsAppendLogFileLine(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    FileHandle file(OpenForAppending(path));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return false;
    std::string line = text + OsLogLineEnd;
    const char* data = line.data();
    DWORD left = static_cast<DWORD>(line.size());
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file.get(), data, left, &written, nullptr) || written == 0) return false;
        data += written;
        left -= written;
    }
    return true;
}

std::string OsDefaultLogFilePath() {
    std::string path = OsModulePath();
    if (path.size() < 4) return std::string();
    return path.substr(0, path.size() - 4) + ".log";
}
