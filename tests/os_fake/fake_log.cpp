// The fakes' shared list of calls.
#include "os_fake/fake_log.h"

#include <mutex>

namespace {
// Collects lines from all threads in one list under a lock; readers get a copy, which later calls
// do not change.
std::mutex g_lock;
std::vector<std::string> g_lines;
}  // namespace

void FakeOsLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.push_back(line);
}

std::vector<std::string> FakeOsLines() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_lines;
}

void ClearFakeOsLines() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.clear();
}
