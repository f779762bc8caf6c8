// Where the hive files of the two roots live on Linux, their shared writer
// lock, and whole-file reading and atomic replacement.
#pragma once
#include <cstdint>
#include <string>

#include "os/posix/hive_file.h"

struct HiveFiles {
    std::string File;  // the hive itself, mode 0600
    std::string Lock;  // beside it, so that replacing the hive keeps the lock
    std::string Temp;  // the next version, renamed over File
    std::string Dir;
};

// hive 0: HKEY_LOCAL_MACHINE, 1: HKEY_CURRENT_USER.
HiveFiles HivePaths(int hive);

// An exclusive advisory lock on a hive's lock file, taken by every writer of
// every process before it reads, changes and replaces the hive.
class HiveLock {
public:
    HiveLock() = default;
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    ~HiveLock() { Release(); }
    int32_t Acquire(const HiveFiles& files);
    void Release();

private:
    int fd_ = -1;
};

// A missing file is an empty hive; one that does not parse is OsRegBadStore
// (and is reported once).
int32_t LoadHiveFile(const HiveFiles& files, const char* rootName, HiveData& data);
// Temporary file, fsync, rename, fsync of the directory.
int32_t WriteHiveFile(const HiveFiles& files, const char* rootName, const HiveData& data);
