// Telling a running client that its settings were changed here.
#pragma once
#include <string>

// After a write below HKLM\Software\Quillon Inc\Skyvane (hive 0; path in
// GBK, any letter case): asks a running instance to reload its settings at
// its next quiet point. Does nothing when none runs.
void NoteProductKeyWrite(int hive, const std::string& path);
// Sends the requests noted, once; true when an instance was reached.
bool TellRunningInstance();
