// Program path and machine root on Windows.
#include "os/paths.h"

#include <windows.h>

// Finds the program's folder by cutting the module path at its last separator. A failed or
// truncated lookup yields an empty path, and the root then becomes ".".
std::string OsModulePath() {
    char buf[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    return std::string(buf, n);
}

std::string OsMachineRoot() {
    std::string path = OsModulePath();
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string OsMachineRootProblem(const std::string&) { return std::string(); }
