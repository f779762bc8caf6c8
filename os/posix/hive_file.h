// The text form of a registry hive on Linux: REGEDIT4, UTF-8 on disk, GBK
// inside. Parses hive files and import files and writes them back.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "os/registry.h"

// ASCII case folded, the way key and value names compare.
std::string HiveFoldName(const std::string& name);
bool HiveSameName(const std::string& a, const std::string& b);
// The registry's own bounds, as on Windows: a key name is at most 255
// bytes, keys nest at most 512 levels. A hive file, and the keys its text
// implies (every parent of a key is a key of its own), stay within
// HiveMaxBytes, so that every reader reads it quickly.
constexpr size_t HiveMaxNameBytes = 255;
constexpr size_t HiveMaxDepth = 512;
constexpr size_t HiveMaxBytes = size_t(16) << 20;

// Splits a backslash path into its parts; false when a part is unusable
// (empty in the middle, control characters, not GBK, too long) or the
// path nests too deep.
bool HiveSplitPath(const std::string& path, std::vector<std::string>& parts);
bool HiveNameUsable(const std::string& name);

struct HiveKey {
    std::string Path;  // below the root, as first created; "" is the root
    std::vector<OsRegValue> Values;
    OsRegValue* FindValue(const std::string& name);
    const OsRegValue* FindValue(const std::string& name) const;
};

// Orders folded paths part by part, so a key's subkeys follow it directly.
struct HivePathLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct HiveData {
    HiveData() : Id(NextId()) {}
    HiveData(const HiveData& other) : Keys(other.Keys), Id(NextId()) {}
    HiveData(HiveData&& other) noexcept : Keys(std::move(other.Keys)), Id(other.Id) { other.Id = NextId(); }
    HiveData& operator=(const HiveData& other) {
        Keys = other.Keys;
        Id = NextId();
        return *this;
    }
    HiveData& operator=(HiveData&& other) noexcept {
        Keys = std::move(other.Keys);
        Id = other.Id;
        other.Id = NextId();
        return *this;
    }

    std::map<std::string, HiveKey, HivePathLess> Keys;  // by folded path
    // Names this set of keys: it changes whenever a key is added or removed,
    // so that a key found once can be kept while the id stays the same.
    uint64_t Id;
    HiveKey* Find(const std::string& path);
    const HiveKey* Find(const std::string& path) const;
    const HiveKey* FindFolded(const std::string& folded) const;
    // Creates the key and every missing parent; created tells whether the
    // key itself is new, added how many bytes of key paths were added (the
    // work is in proportion to them).
    HiveKey& Create(const std::string& path, bool* created = nullptr, size_t* added = nullptr);
    // Removes the key and everything below it; false when absent.
    bool EraseTree(const std::string& path);
    std::vector<std::string> SubKeyNames(const std::string& path) const;

private:
    static uint64_t NextId();
};

// One section of a .reg text: a key to fill or to delete, and its values;
// a value with Delete set is removed ("name"=-).
struct RegFileValue {
    OsRegValue Value;
    bool Delete = false;
};
struct RegFileSection {
    std::string Root;  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
    std::string Path;
    bool DeleteKey = false;
    std::vector<RegFileValue> Values;
};

// allowDeletes: import files may delete keys and values, hive files may not.
bool ParseRegText(const std::string& text, bool allowDeletes, std::vector<RegFileSection>& sections,
                  std::string* error);
// A hive file: every section must be below rootName.
bool ParseHive(const std::string& text, const char* rootName, HiveData& data, std::string* error);
// The keys below (and including) path, as REGEDIT4 text.
std::string FormatHive(const HiveData& data, const char* rootName, const std::string& path = std::string());
