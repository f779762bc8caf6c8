// The program's own string resources by id, as code page 936 bytes.
#pragma once
#include <string>

// false (and gbk empty) when the program holds no text under that id.
// Safe from any thread.
bool OsLoadStringResource(int id, std::string& gbk);
