// Where the program and its machine-wide state live.
#pragma once
#include <string>

// Full path of the running program.
std::string OsModulePath();
// POSIX: the directory holding hives, keys, locks and the log file
// (SKYVANE_ROOT, else /var/lib/skyvane as root, else $XDG_STATE_HOME/skyvane
// or ~/.local/state/skyvane), created with mode 0700 on first use.
// Windows: the program's directory.
std::string OsMachineRoot();
// Empty when root is a directory this process can create files in, else
// why not (POSIX). Windows: always empty; the program's directory is used
// as it is.
std::string OsMachineRootProblem(const std::string& root);
