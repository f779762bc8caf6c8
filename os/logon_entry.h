// The desktop session's own start-at-log-on entry, beside the Run value of
// the registry: an XDG autostart file on Linux, nothing more on Windows.
#pragma once
#include <string>

// programPath is the program's full path, unquoted. false when the entry
// could not be written or removed.
bool OsSetLogonEntry(bool enable, const std::string& programPath);
// Where the entry lives (empty where there is none).
std::string OsLogonEntryPath();
