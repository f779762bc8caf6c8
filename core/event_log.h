// The event log: one call for every report, a line list for the log window
// and a log file beside the program.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
    LogDetail = 2,
    LogAlert = 4,
    LogVerbose = 8,
};

void LogEvent(int32_t flags, const char* message, const char* extra1 = nullptr,
              const char* extra2 = nullptr, const char* extra3 = nullptr,
              const char* extra4 = nullptr);
void AppendLogFileLine(const char* text);

// Run-time switches. VerboseLogging is written by the window thread and read
// by every logging thread; LogMarkNext is set by a caller right before its
// error line and consumed by LogEvent. Atomic so those reads are whole.
extern std::atomic<bool> VerboseLogging;
extern std::atomic<bool> LogMarkNext;

void SetLogFilePath(const std::string& path);
std::string LogFilePath();
// The program's own path with its last four characters replaced by ".log"
// (Windows), or skyvane.log in the machine root (POSIX).
std::string DefaultLogFilePath();

// The list keeps the newest MaxLogLines lines (the log file keeps every
// line), so a program left running for months does not grow. Indexes count
// from the oldest line kept. Read-side of the list, each a consistent copy
// taken under the log lock.
constexpr int MaxLogLines = 3000;
std::vector<std::string> LogLines();
int32_t LogLineCount();
std::vector<int32_t> MarkedLogLines();
std::string LogLine(int32_t index);
bool IsMarkedLogLine(int32_t index);

// What the log window draws: the lines from first on (at most count), whether
// each is marked, and the line count, read under the log lock at once.
struct LogView {
    int32_t LineCount = 0;
    std::vector<std::string> Lines;
    std::vector<bool> Marked;
};
LogView ReadLogView(int32_t first, int32_t count);

// Tests only: empties the list, the marks and the path.
void ResetEventLogForTests();
