// Fuzz target: the hive and import-file parser, and the promise that what it
// accepts is written back in a form that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/posix/hive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<RegFileSection> sections;
    ParseRegText(text, true, sections, nullptr);
    HiveData hive;
    if (!ParseHive(text, "HKEY_LOCAL_MACHINE", hive, nullptr)) return 0;
    std::string written = FormatHive(hive, "HKEY_LOCAL_MACHINE");
    HiveData again;
    if (!ParseHive(written, "HKEY_LOCAL_MACHINE", again, nullptr)) std::abort();
    if (FormatHive(again, "HKEY_LOCAL_MACHINE") != written) std::abort();
    return 0;
}
