// Starting and awaiting a second copy of the test program.
#include "support/child_process.h"

#include "os/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
// Starts the running test program once more with other arguments and fetches its exit code,
// through CreateProcessA on Windows and posix_spawn elsewhere. Start keeps the handle or process
// id, Wait gives it up once the child has ended, and the destructor kills a child that is still
// held and waits for it.
extern char** environ;
#endif

#ifdef _WIN32
bool ChildProcess::Start(const std::vector<std::string>& arguments) {
    std::string line = "\"" + OsModulePath() + "\"";
    for (const std::string& a : arguments) line += " \"" + a + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    return true;
}

int ChildProcess::Wait(int timeoutMs) {
    if (!process_) return -1;
    // On a timeout the handle is kept, so Wait can be called again and the destructor can still
    // end the child.
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return static_cast<int>(code);
}

ChildProcess::~ChildProcess() {
    if (!process_) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
}
#else
bool ChildProcess::Start(const std::vector<std::string>& arguments) {
    std::string path = OsModulePath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    pid_ = pid;
    return true;
}

int ChildProcess::Wait(int timeoutMs) {
    if (pid_ < 0) return -1;
    // Looks every 10 ms, first without a pause: a timeout of 100 gives eleven looks.
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        pid_t r = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
        if (r == static_cast<pid_t>(pid_)) {
            pid_ = -1;
            // A child ended by a signal has no exit code and is reported as 128.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        timespec pause{0, 10 * 1000000L};
        nanosleep(&pause, nullptr);
    }
    return -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ < 0) return;
    kill(static_cast<pid_t>(pid_), SIGKILL);
    waitpid(static_cast<pid_t>(pid_), nullptr, 0);
}
#endif
