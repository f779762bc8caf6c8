// Programs built beside the test programs, found from the running test
// program's own path (build/PRESET/tests/NAME).
#pragma once
#include <string>

// relative is below the preset's build directory, e.g. "tools/skyvane-reg".
std::string BuiltProgram(const std::string& relative);
