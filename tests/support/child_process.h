// A second process of the running test program, for what needs a real other
// process (machine-wide locks). The child sees the parent's environment.
#pragma once
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts this program again with the arguments.
    bool Start(const std::vector<std::string>& arguments);
    // Waits for its end; its exit code, or -1 when it did not end in time.
    int Wait(int timeoutMs);

private:
    void* process_ = nullptr;  // Windows: the process handle
    long pid_ = -1;            // POSIX
};
