// Texts of the string table for every layer, and the decimal form of numbers.
#include "core/load_text.h"

#include <charconv>

#include "os/string_resource.h"

namespace {
constexpr size_t kMaxTextBytes = 1023;
}

std::string LoadText(int id) {
  std::string text;
  if (!OsLoadStringResource(id, text)) return std::string();
  if (text.size() > kMaxTextBytes) text.resize(kMaxTextBytes);
  return text;
}

std::string DecimalText(int32_t number) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, result.ptr);
}
