// The XDG autostart entry that starts the program when the user logs on.
#include "os/logon_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
// Turns the logon start on or off by writing or unlinking one desktop file below the user's
// configuration directory. The path is worked out from the environment at each call, and an empty
// path means that no usable directory was found, which makes the setter fail. Enabling creates the
// directory, writes the entry under a temporary name beside the target and renames it over, so a
// reader finds the old entry or the new one.
std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over in favour of HOME, since it would depend on the working
    // directory.
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + "/.config";
}

bool MakeDirs(const std::string& path) {
    // Starting at 1 avoids an empty first part: "/a/b" gives mkdir of "/a", then of "/a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// Exec= takes the path as one quoted argument: inside the quotes ", `, $
// and \ are escaped, and the value itself escapes \ again and doubles %.
std::string ExecValue(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The second pass works on the quoted text: a$b is "a\$b" by now and becomes "a\\$b".
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value;
}
}  // namespace

std::string OsLogonEntryPath() {
    std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/autostart/skyvane.desktop";
}

bool OsSetLogonEntry(bool enable, const std::string& programPath) {
    std::string path = OsLogonEntryPath();
    if (path.empty()) return false;
    // An entry already gone counts as success, so switching off twice is no error.
    if (!enable) return unlink(path.c_str()) == 0 || errno == ENOENT;
    if (programPath.find_first_of("\r\n") != std::string::npos) return false;
    std::string dir = path.substr(0, path.rfind('/'));
    if (!MakeDirs(dir)) return false;
    std::string text = "[Desktop Entry]\nType=Application\nName=Skyvane\nExec=" + ExecValue(programPath) +
                       "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
