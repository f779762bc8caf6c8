// String resources from the executable's own string table. The table is
// stored as UTF-16; the bytes must be code page 936 whatever the user's ANSI
// code page is, so the conversion names the code page rather than using
// LoadStringA.
#include "os/string_resource.h"

#include <windows.h>

namespace {
constexpr int kGbkCodePage = 936;
constexpr int kMaxChars = 1024;
}  // namespace

bool OsLoadStringResource(int id, std::string& gbk) {
  gbk.clear();
  if (id < 0 || id > 0xFFFF) return false;
  wchar_t wide[kMaxChars];
  const int chars = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), wide, kMaxChars);
  if (chars <= 0) return false;
  const int bytes = WideCharToMultiByte(kGbkCodePage, 0, wide, chars, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  gbk.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(kGbkCodePage, 0, wide, chars, gbk.data(), bytes, nullptr, nullptr);
  return true;
}
