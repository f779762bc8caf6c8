// GBK (code page 936) to UTF-8 and back, for the edges where Linux expects UTF-8.
#pragma once
#include <string>

// Bytes that are not valid GBK become U+FFFD.
std::string OsGbkToUtf8(const std::string& gbk);
// false when the text holds something GBK cannot carry.
bool OsUtf8ToGbk(const std::string& utf8, std::string& gbk);
bool OsIsValidGbk(const std::string& gbk);
