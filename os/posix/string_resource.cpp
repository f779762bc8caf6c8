// String resources compiled into the program from the same table the Windows
// resource script uses; the compiler's execution character set makes them GBK.
#include "os/string_resource.h"

#include "resources/resource.h"

namespace {
struct StringEntry {
  int id;
  const char* text;
};

constexpr StringEntry kStrings[] = {
#define STRING_ENTRY(id, text) {id, text},
#include "resources/strings.inc"
#undef STRING_ENTRY
};
}  // namespace

bool OsLoadStringResource(int id, std::string& gbk) {
  for (const StringEntry& entry : kStrings) {
    if (entry.id == id) {
      gbk = entry.text;
      return !gbk.empty();
    }
  }
  gbk.clear();
  return false;
}
