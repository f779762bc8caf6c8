// Windows starts programs at log-on from the Run key alone.
#include "os/logon_entry.h"

bool OsSetLogonEntry(bool, const std::string&) { return true; }
std::string OsLogonEntryPath() { return std::string(); }
