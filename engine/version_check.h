// The daily check for a newer client version.
#pragma once

int RunVersionCheck(int argument);
// 1 when a is newer, -1 when b is, 0 when equal.
int CompareVersions(const char* a, const char* b);
