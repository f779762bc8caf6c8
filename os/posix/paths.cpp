// Program path and machine root on Linux.
#include "os/paths.h"
#include "os/posix/machine_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Finds the running program's file and the directory for its machine-wide data. MachineRootPath
// chooses that directory from the environment and the effective user id; OsMachineRoot calls it
// and creates the directory when stat fails. Creation reports no error, so OsMachineRootProblem
// tells in words why a root cannot be used, with an empty string for no problem.
std::string OsModulePath() {
    // Read once, as the program was started: a program file replaced while
    // it runs (an upgrade) would otherwise read as "PATH (deleted)".
    static const std::string path = [] {
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

namespace {
void MakeDirs(const std::string& path, mode_t mode) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            // Only the last directory gets the caller's mode; missing parents get 0755.
            if (mkdir(part.c_str(), i == path.size() ? mode : 0755) != 0 && errno != EEXIST) return;
        }
    }
}
}  // namespace

std::string MachineRootPath() {
    std::string root;
    // This variable wins even for the superuser; set but empty, it counts as unset.
    if (const char* env = std::getenv("SKYVANE_ROOT"); env && *env) {
        root = env;
    } else if (geteuid() == 0) {
        root = "/var/lib/skyvane";
    } else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
        root = std::string(xdg) + "/skyvane";
    } else {
        const char* home = std::getenv("HOME");
        root = std::string(home && *home ? home : "/tmp") + "/.local/state/skyvane";
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string OsMachineRoot() {
    std::string root = MachineRootPath();
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        MakeDirs(root, 0700);
        // The umask can take bits from mkdir's mode, while chmod sets exactly 0700. A root that
        // already exists keeps its mode.
        chmod(root.c_str(), 0700);
    }
    return root;
}

std::string OsMachineRootProblem(const std::string& root) {
    struct stat st;
    if (stat(root.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a directory";
    if (access(root.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return std::string();
}
