// The event log: time-stamped lines to the log file and to the list the log
// window draws, with the marks of the lines drawn in red.
#include "core/event_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "os/clock.h"
#include "os/log_file.h"

std::atomic<bool> VerboseLogging{false};
std::atomic<bool> LogMarkNext{false};

namespace {
// One lock for the path, the file writes, the list and the marks, so that the
// file order, the list order, the marks and the count always agree.
std::mutex g_lock;
std::string g_path;
std::vector<std::string> g_lines;
int32_t g_marks[MaxMarkedLogLines];
int32_t g_markCount = 0;

std::atomic<void (*)()> g_ensureCreated{nullptr};
std::atomic<void (*)()> g_repaint{nullptr};

// M/d/yy H:mm:ss whatever the user's locale says.
std::string TimeStamp() {
    OsLocalTimeParts t{};
    OsBreakDownLocalTime(static_cast<int64_t>(std::time(nullptr)), t);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d/%d/%02d %d:%02d:%02d", t.Month, t.Day, t.Year % 100, t.Hour,
                  t.Minute, t.Second);
    return buf;
}
}  // namespace

void LogEvent(int32_t flags, const char* message, const char* extra1, const char* extra2,
              const char* extra3, const char* extra4) {
    if ((flags & (LogDetail | LogVerbose)) && !VerboseLogging) return;
    if (auto create = g_ensureCreated.load()) create();

    const char* extras[] = {extra1, extra2, extra3, extra4};
    size_t size = 128 + (message ? std::strlen(message) : 0);
    for (const char* e : extras)
        if (e) size += 1 + std::strlen(e);
    std::string line;
    line.reserve(size);
    line = TimeStamp();
    line += ": ";
    if (flags & LogDetail) line += "   ";
    if (flags & LogAlert) line += "*** ";
    if (message) line += message;
    for (const char* e : extras) {
        if (!e) continue;
        line += ' ';
        line += e;
    }

    bool listed = flags != LogVerbose;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        OsAppendLogFileLine(g_path, line);
        if (listed) {
            int32_t index = static_cast<int32_t>(g_lines.size());
            g_lines.push_back(std::move(line));
            if (LogMarkNext.exchange(false) && g_markCount < MaxMarkedLogLines) g_marks[g_markCount++] = index;
        }
    }
    // Outside the lock: the window's paint reads the list through the lock.
    if (listed)
        if (auto repaint = g_repaint.load()) repaint();
}

void AppendLogFileLine(const char* text) {
    std::lock_guard<std::mutex> hold(g_lock);
    OsAppendLogFileLine(g_path, text ? text : "");
}

void SetLogFilePath(const std::string& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_path = path;
}

std::string LogFilePath() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_path;
}

std::string DefaultLogFilePath() { return OsDefaultLogFilePath(); }

std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lines;
}

int32_t LogLineCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int32_t>(g_lines.size());
}

std::vector<int32_t> MarkedLogLines() {
    std::lock_guard<std::mutex> hold(g_lock);
    return std::vector<int32_t>(g_marks, g_marks + g_markCount);
}

std::string LogLine(int32_t index) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (index < 0 || static_cast<size_t>(index) >= g_lines.size()) return std::string();
    return g_lines[static_cast<size_t>(index)];
}

bool IsMarkedLogLine(int32_t index) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Marks are appended in line order, so the array is sorted.
    return std::binary_search(g_marks, g_marks + g_markCount, index);
}

LogView ReadLogView(int32_t first, int32_t count) {
    std::lock_guard<std::mutex> hold(g_lock);
    LogView view;
    view.LineCount = static_cast<int32_t>(g_lines.size());
    // Lines[k] is line first + k; the view ends with the last line.
    for (int32_t k = 0; k < count && first + k < view.LineCount; ++k) {
        int32_t i = first + k;
        bool exists = i >= 0;
        view.Lines.push_back(exists ? g_lines[static_cast<size_t>(i)] : std::string());
        view.Marked.push_back(exists && std::binary_search(g_marks, g_marks + g_markCount, i));
    }
    return view;
}

void SetLogWindowHooks(const LogWindowHooks& hooks) {
    g_ensureCreated = hooks.EnsureCreated;
    g_repaint = hooks.Repaint;
}

void ResetEventLogForTests() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_path.clear();
    g_lines.clear();
    g_markCount = 0;
    LogMarkNext = false;
}
