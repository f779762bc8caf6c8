// The machine root's path without touching the file system (OsMachineRoot
// also creates the directory): for the hive paths, asked for at every
// registry call, whose writers create it when it is missing.
#pragma once
#include <string>

std::string MachineRootPath();
