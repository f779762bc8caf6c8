// Fuzz target: the version page reader and the version comparison. The
// input is a page; its first line, split at the first space, also gives two
// version texts to compare.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string page(reinterpret_cast<const char*>(data), size);
    VersionPage read = ReadVersionPage(page.c_str());
    if (read.Version.size() > MaxVersionLength) std::abort();
    if (read.HasRemark && page.find("-->") == std::string::npos) std::abort();

    std::string line = page.substr(0, page.find('\n'));
    size_t space = line.find(' ');
    std::string a = line.substr(0, space);
    std::string b = space == std::string::npos ? std::string() : line.substr(space + 1);
    int ab = CompareVersions(a.c_str(), b.c_str());
    int ba = CompareVersions(b.c_str(), a.c_str());
    if (ab < -1 || ab > 1 || ab != -ba) std::abort();
    if (CompareVersions(a.c_str(), a.c_str()) != 0) std::abort();
    if (CompareVersions(read.Version.c_str(), read.Version.c_str()) != 0) std::abort();
    return 0;
}
