// The daily check for a newer client version.
#pragma once
#include <cstdint>
#include <string>

// Shared by every instance on the machine, desktop and service.
inline constexpr char VersionCheckMutexName[] = "AmbrelVersionCheck";
constexpr uint32_t VersionCheckInterval = 86400000;  // 24 hours
constexpr size_t MaxVersionLength = 15;

int RunVersionCheck(int argument);
// 1 when a is newer, -1 when b is, 0 when equal.
int CompareVersions(const char* a, const char* b);

// What the first read of the version page says.
struct VersionPage {
    bool HasVersion = false;
    std::string Version;     // at most 15 characters
    bool HasRemark = false;  // both "REMARK:" and a "-->" after it
    std::string Remark;
};
VersionPage ReadVersionPage(const char* reply);
