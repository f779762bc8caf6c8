// String resources compiled into the program from the same table the Windows
// resource script uses; the compiler's execution character set makes them GBK.
#include "os/string_resource.h"

#include <algorithm>
#include <iterator>
#include <vector>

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

// The table sorted by id once, for a binary search per text (a pass loads
// several texts per account).
const std::vector<StringEntry>& ById() {
  static const std::vector<StringEntry> sorted = [] {
    std::vector<StringEntry> v(std::begin(kStrings), std::end(kStrings));
    // Stable: where an id came twice, the first entry stays the one found.
    std::stable_sort(v.begin(), v.end(), [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    return v;
  }();
  return sorted;
}
}  // namespace

bool OsLoadStringResource(int id, std::string& gbk) {
  const std::vector<StringEntry>& table = ById();
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const StringEntry& entry, int wanted) { return entry.id < wanted; });
  if (it != table.end() && it->id == id) {
    gbk = it->text;
    return !gbk.empty();
  }
  gbk.clear();
  return false;
}
