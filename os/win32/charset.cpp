// GBK conversions through the code-page services.
#include "os/charset.h"

#include <windows.h>

namespace {
// Converts between GBK and UTF-8 by way of UTF-16, since the system calls translate only to or
// from wide characters. Wide and Narrow each call the system twice, first for the length and then
// for the text. Both return empty on failure, so OsUtf8ToGbk handles empty input first and can
// then read an empty result as invalid UTF-8.
std::wstring Wide(UINT cp, const std::string& in, DWORD flags) {
    if (in.empty()) return std::wstring();
    int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), w.data(), n);
    return w;
}
std::string Narrow(UINT cp, const std::wstring& in) {
    if (in.empty()) return std::string();
    int n = WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), s.data(), n, nullptr, nullptr);
    return s;
}
}  // namespace

std::string OsGbkToUtf8(const std::string& gbk) { return Narrow(CP_UTF8, Wide(936, gbk, 0)); }

bool OsUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    if (utf8.empty()) { gbk.clear(); return true; }
    std::wstring w = Wide(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
    if (w.empty()) return false;
    BOOL lossy = FALSE;
    // This pass only measures and sets lossy when some character needs the default replacement;
    // gbk is then left untouched.
    int n = WideCharToMultiByte(936, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    gbk = Narrow(936, w);
    return true;
}

bool OsIsValidGbk(const std::string& gbk) {
    if (gbk.empty()) return true;
    return MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0) > 0;
}
