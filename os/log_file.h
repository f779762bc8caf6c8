// The log file's operating-system side: appending one line as the only
// writer, and where the file lives.
#pragma once
#include <string>

// Opens path for writing as its only writer (created if missing, contents
// kept), appends text and OsLogLineEnd and closes it again. Windows lets
// others read meanwhile and waits briefly for a file held without sharing.
// The text is GBK; on POSIX it is written as UTF-8. false when the file could
// not be opened or locked (empty path, no rights, held by another writer):
// the line is lost.
bool OsAppendLogFileLine(const std::string& path, const std::string& text);

// Every line appended from now on also goes to standard error (POSIX: the
// service's lines reach the journal). Windows: nothing, a service has none.
void OsEchoLogLinesToStandardError(bool on);

// What ends each line of the file: CR LF on Windows, LF on POSIX.
extern const char OsLogLineEnd[];

// Windows: the program's path with its last four characters replaced by
// ".log". POSIX: skyvane.log in the machine root. Empty when unknown.
std::string OsDefaultLogFilePath();
