// The event log: time-stamped lines to the log file and to the list the log
// window draws, with the marks of the lines drawn in red.
#include "core/event_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>

#include "core/front_end.h"
#include "os/clock.h"
#include "os/log_file.h"

std::atomic<bool> VerboseLogging{false};
std::atomic<bool> LogMarkNext{false};

namespace {
// One lock for the path, the file writes, the list and the marks, so that the
// file order, the list order, the marks and the count always agree.
std::mutex g_lock;
std::string g_path;
// The newest MaxLogLines lines; index 0 is the oldest kept. Marks are line
// serial numbers (lines ever listed), so dropping the oldest line renumbers
// nothing.
std::deque<std::string> g_lines;
int64_t g_dropped = 0;
std::deque<int64_t> g_marks;

bool IsMarked(int32_t index) {
    return std::binary_search(g_marks.begin(), g_marks.end(), g_dropped + index);
}


// M/d/yy H:mm:ss whatever the user's locale says.
void TimeStamp(char (&buf)[128]) {
    OsLocalTimeParts t{};
    OsBreakDownLocalTime(static_cast<int64_t>(std::time(nullptr)), t);
    std::snprintf(buf, sizeof buf, "%d/%d/%02d %d:%02d:%02d", t.Month, t.Day, t.Year % 100, t.Hour,
                  t.Minute, t.Second);
}
}  // namespace

void LogEvent(int32_t flags, const char* message, const char* extra1, const char* extra2,
              const char* extra3, const char* extra4) {
    if ((flags & (LogDetail | LogVerbose)) && !VerboseLogging) return;
    CurrentFrontEnd().LogWindowNeeded();

    const char* extras[] = {extra1, extra2, extra3, extra4};
    char stamp[128];
    TimeStamp(stamp);
    // One allocation of the line's own size: the list keeps it as it is.
    size_t size = std::strlen(stamp) + 2 + 3 + 4 + (message ? std::strlen(message) : 0);
    for (const char* e : extras)
        if (e) size += 1 + std::strlen(e);
    std::string line;
    line.reserve(size);
    line += stamp;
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
            int64_t serial = g_dropped + static_cast<int64_t>(g_lines.size());
            g_lines.push_back(std::move(line));
            if (LogMarkNext.exchange(false)) g_marks.push_back(serial);
            if (g_lines.size() > static_cast<size_t>(MaxLogLines)) {
                g_lines.pop_front();
                ++g_dropped;
                while (!g_marks.empty() && g_marks.front() < g_dropped) g_marks.pop_front();
            }
        }
    }
    // Outside the lock: the window's paint reads the list through the lock.
    if (listed)
        CurrentFrontEnd().LogChanged();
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
    return std::vector<std::string>(g_lines.begin(), g_lines.end());
}

int32_t LogLineCount() {
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int32_t>(g_lines.size());
}

std::vector<int32_t> MarkedLogLines() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<int32_t> marks;
    for (int64_t serial : g_marks) marks.push_back(static_cast<int32_t>(serial - g_dropped));
    return marks;
}

std::string LogLine(int32_t index) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (index < 0 || static_cast<size_t>(index) >= g_lines.size()) return std::string();
    return g_lines[static_cast<size_t>(index)];
}

bool IsMarkedLogLine(int32_t index) {
    std::lock_guard<std::mutex> hold(g_lock);
    return index >= 0 && IsMarked(index);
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
        view.Marked.push_back(exists && IsMarked(i));
    }
    return view;
}

void ResetEventLogForTests() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_path.clear();
    g_lines.clear();
    g_dropped = 0;
    g_marks.clear();
    LogMarkNext = false;
}
