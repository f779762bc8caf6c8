// GBK conversions through iconv.
#include "os/charset.h"

#include <iconv.h>

#include <cerrno>

namespace {
// Converts as far as possible; returns false at the first unconvertible byte
// unless replace is set, in which case that byte becomes U+FFFD.
bool Convert(const char* from, const char* to, const std::string& in, std::string& out, bool replace) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool ok = true;
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            ok = false;
            if (!replace) break;
            out += "\xEF\xBF\xBD";
            ++src;
            --left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return ok;
}
}  // namespace

std::string OsGbkToUtf8(const std::string& gbk) {
    std::string out;
    Convert("GBK", "UTF-8", gbk, out, true);
    return out;
}

bool OsUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    return Convert("UTF-8", "GBK", utf8, gbk, false);
}

bool OsIsValidGbk(const std::string& gbk) {
    std::string out;
    return Convert("GBK", "UTF-8", gbk, out, false);
}
