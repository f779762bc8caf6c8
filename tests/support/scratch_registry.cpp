// A registry of its own for one test.
#include "support/scratch_registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "os/registry.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {
// Gives a test an empty registry and restores the surroundings afterwards. The constructor takes
// its turn on Windows, makes a temporary directory, saves the environment variables, moves them on
// POSIX and then clears the keys. The destructor clears the keys while the variables still point
// to the test's own root, and only then restores them.
const char* const Products[] = {"Software\\Quillon Inc", "Software\\Skyvane Test",
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Run"};

void ClearKeys() {
    for (OsRegKey root : {OsRegLocalMachine(), OsRegCurrentUser()}) {
        OsRegDeleteTree(root, Products[0]);
        OsRegDeleteTree(root, Products[1]);
    }
    OsRegKey run = nullptr;
    if (OsRegOpenKey(OsRegCurrentUser(), Products[2], OsRegAccess::ReadWrite, run) == OsRegOk) {
        // The Run key is shared with other programs, so just this one value goes, while the two
        // trees above are deleted whole.
        OsRegDeleteValue(run, "Skyvane");
        OsRegCloseKey(run);
    }
}

const char* const Variables[] = {"SKYVANE_ROOT", "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
}  // namespace

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

ScratchRegistry::ScratchRegistry() {
#ifdef _WIN32
    // Owned by a thread, so a nested scratch on the same thread goes on at once.
    HANDLE turn = CreateMutexA(nullptr, FALSE, "SkyvaneTestRegistryTurn");
    // Waits without a limit for the other holder. A holder that died without releasing also ends
    // the wait, since Windows then hands over the abandoned mutex.
    if (turn) WaitForSingleObject(turn, INFINITE);
    turn_ = turn;
#endif
    std::random_device rd;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    for (;;) {
        fs::path p = base / ("skyvane-test-" + std::to_string(rd()));
        // True only for a directory made by this call. A name already taken gives false, and the
        // next number is tried.
        if (fs::create_directory(p, ec)) {
            dir_ = p.string();
            break;
        }
    }
    for (const char* v : Variables) {
        const char* old = std::getenv(v);
        // The "=" marks a variable that was set: "/a" is saved as "=/a" and an unset one as an
        // empty string, so set but empty differs from unset. The destructor skips the mark with +
        // 1.
        saved_.emplace_back(v, old ? std::string("=") + old : std::string());
    }
#ifndef _WIN32
    std::string root = dir_ + "/root";
    SetEnvironment("SKYVANE_ROOT", root.c_str());
    SetEnvironment("HOME", dir_.c_str());
    std::string config = dir_ + "/config";
    SetEnvironment("XDG_CONFIG_HOME", config.c_str());
    SetEnvironment("XDG_STATE_HOME", nullptr);
#endif
    ClearKeys();
}

ScratchRegistry::~ScratchRegistry() {
    ClearKeys();
    for (const auto& [name, value] : saved_) {
        SetEnvironment(name.c_str(), value.empty() ? nullptr : value.c_str() + 1);
    }
    std::error_code ec;
    // A test may have taken rights away, and a directory its owner cannot write to cannot be
    // emptied.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
#ifdef _WIN32
    if (turn_) {
        // Only the thread that owns a mutex can release it, so the object must end on the thread
        // that made it.
        ReleaseMutex(static_cast<HANDLE>(turn_));
        CloseHandle(static_cast<HANDLE>(turn_));
    }
#endif
}

std::vector<std::string> LogFileMessages(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "M/d/yy H:mm:ss: message"
        size_t colon = line.find(": ");
        // Colons inside the time have no space after them, so the first ": " ends the stamp:
        // "9:05:07: a: b" gives "a: b". A line without one is kept whole.
        out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return out;
}
