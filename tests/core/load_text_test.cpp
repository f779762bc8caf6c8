// The string table as every target delivers it: the same bytes for every id,
// through the executable's real resources on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "core/load_text.h"
#include "resources/resource.h"

namespace {

// The list as the C++ compiler turns it into GBK.
std::map<int, std::string> CompiledTable() {
  std::map<int, std::string> table;
#define STRING_ENTRY(id, text) table[id] = text;
#include "resources/strings.inc"
#undef STRING_ENTRY
  return table;
}

// FNV-1a over id, length and bytes of every text from 100 to 260.
uint64_t TableDigest() {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto feed = [&hash](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= 0x100000001b3ull;
    }
  };
  auto feed_word = [&feed](uint32_t word) {
    const unsigned char le[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                 static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    feed(le, sizeof le);
  };
  for (int id = 100; id <= 260; ++id) {
    const std::string text = LoadText(id);
    feed_word(static_cast<uint32_t>(id));
    feed_word(static_cast<uint32_t>(text.size()));
    feed(text.data(), text.size());
  }
  return hash;
}

// Each id once.
TEST(LoadText, EveryIdOnce) {
  size_t entries = 0;
#define STRING_ENTRY(id, text) ++entries;
#include "resources/strings.inc"
#undef STRING_ENTRY
  const std::map<int, std::string> table = CompiledTable();
  EXPECT_EQ(table.size(), entries) << "an id is used twice";
}

TEST(LoadText, EveryIdMatchesTheList) {
  const std::map<int, std::string> table = CompiledTable();
  EXPECT_EQ(table.size(), 152u);
  const int last = std::max(260, table.rbegin()->first + 1);
  for (int id = 100; id <= last; ++id) {
    const auto it = table.find(id);
    EXPECT_EQ(LoadText(id), it == table.end() ? std::string() : it->second) << "id " << id;
  }
}

// Derived once from the list, independently of any compiler: pins the bytes of
// the whole table on every target.
TEST(LoadText, WholeTableDigest) {
  EXPECT_EQ(TableDigest(), 0x5002f49918b33506ull);
}

TEST(LoadText, SpotChecksAgainstGbkBytes) {
  const struct {
    int id;
    std::string gbk;
  } cases[] = {
      {IDS_TRAY_FAILED, "\xb8\xfc\xd0\xc2\xca\xa7\xb0\xdc"},  // 更新失败
      {IDS_ABUSE,
       "\xc4\xe3\xb5\xc4\xd5\xca\xba\xc5\xd2\xf2\xce\xaa\xc0\xc4\xd3\xc3\xd2\xd1\xbe\xad\xb1\xbb\xb7\xe2\xcb\xf8"
       "\xc1\xcb\xa3\xa1\n\xc7\xeb\xc1\xaa\xcf\xb5\xd3\xd0\xb9\xd8\xb5\xc4\xd6\xa7\xd4\xae\xb7\xfe\xce\xf1\xbd\xf8"
       "\xd0\xd0\xbd\xe2\xb7\xe2\xa1\xa3"},
      {IDS_ACCOUNT_DISABLED, " (\xb1\xbb\xbd\xfb\xd3\xc3)"},  // leading space kept
      {IDS_NEW_ACCOUNT, "< \xd0\xc2\xd4\xf6 >"},
      {IDS_USER_AGENT_VERSION, "2.6.0"},
      {IDS_CONNECTION_WEB, "Web Based"},
      {IDS_NOT_ACTIVE, "test"},
      {IDS_BADAGENT, ""},
      {111, ""},
      {0, ""},
      {-1, ""},
      {70000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadText(c.id), c.gbk) << "id " << c.id;
}

TEST(DecimalText, Cases) {
  const struct {
    int32_t number;
    const char* text;
  } cases[] = {{0, "0"},         {7, "7"},
               {-1, "-1"},       {1800000, "1800000"},
               {-60000, "-60000"}, {INT32_MAX, "2147483647"},
               {INT32_MIN, "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.number), c.text);
}

}  // namespace
