// Log file lines on Windows: the file is opened without sharing for each line,
// so it can be read, copied or deleted between lines; it keeps the GBK bytes.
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
}  // namespace

const char OsLogLineEnd[] = "\r\n";

bool OsAppendLogFileLine(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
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
