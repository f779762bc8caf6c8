// GBK conversions from tables generated at build time out of the C library's
// own GBK converter: the same results as iconv, without loading the
// converter module, its cache and a second copy of the dynamic loader at
// run time. Plain ASCII passes through unchanged.
#include "os/charset.h"

#include <algorithm>
#include <cstdint>

namespace {
#include "gbk_table.inc"

bool IsAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes as far as possible; returns false at the first byte that is not
// GBK unless replace is set, in which case that byte becomes U+FFFD.
bool Decode(const std::string& in, std::string& out, bool replace) {
    out.clear();
    out.reserve(in.size() + in.size() / 2);
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size();
    bool ok = true;
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t cp = kGbkSingle[c - 0x80];
        size_t used = 1;
        if (!cp && i + 1 < n) {
            cp = kGbkPair[(c - 0x80) * 256 + s[i + 1]];
            used = 2;
        }
        if (cp) {
            AppendUtf8(out, cp);
            i += used;
            continue;
        }
        ok = false;
        if (!replace) break;
        out += "\xEF\xBF\xBD";
        ++i;
    }
    return ok;
}

// One code point of strict UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF); 0 bytes used when the sequence is not UTF-8.
size_t NextCodePoint(const unsigned char* s, size_t n, uint32_t& cp) {
    unsigned c = s[0];
    size_t len;
    uint32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (len > n) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (s[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}
}  // namespace

std::string OsGbkToUtf8(const std::string& gbk) {
    if (IsAscii(gbk)) return gbk;
    std::string out;
    Decode(gbk, out, true);
    return out;
}

bool OsUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    if (IsAscii(utf8)) {
        gbk = utf8;
        return true;
    }
    gbk.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp = 0;
        size_t used = NextCodePoint(s + i, n - i, cp);
        if (used == 0) return false;
        i += used;
        if (cp < 0x80) {
            gbk += static_cast<char>(cp);
            continue;
        }
        if (cp > 0xFFFF) return false;
        const uint32_t* end = kGbkEncode + sizeof kGbkEncode / sizeof kGbkEncode[0];
        const uint32_t* at = std::lower_bound(kGbkEncode, end, cp << 16);
        if (at == end || *at >> 16 != cp) return false;
        uint32_t g = *at & 0xFFFF;
        if (g > 0xFF) gbk += static_cast<char>(g >> 8);
        gbk += static_cast<char>(g & 0xFF);
    }
    return true;
}

bool OsIsValidGbk(const std::string& gbk) {
    if (IsAscii(gbk)) return true;
    std::string out;
    return Decode(gbk, out, false);
}
