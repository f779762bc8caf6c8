// GBK conversions through iconv. Plain ASCII, which nearly every key path,
// value name and log line is, passes through unchanged without a converter;
// each thread opens its two converters once and keeps them.
#include "os/charset.h"

#include <iconv.h>

#include <cerrno>

namespace {
bool IsAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// One converter of a thread, opened at its first use.
class Converter {
public:
    Converter(const char* from, const char* to) : from_(from), to_(to) {}
    ~Converter() {
        if (cd_ != Closed()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as far as possible; returns false at the first unconvertible
    // byte unless replace is set, in which case that byte becomes U+FFFD.
    bool Run(const std::string& in, std::string& out, bool replace) {
        out.clear();
        if (cd_ == Closed()) cd_ = iconv_open(to_, from_);
        if (cd_ == Closed()) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        bool ok = true;
        char buf[1024];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                ok = false;
                if (!replace) break;
                out += "\xEF\xBF\xBD";
                ++src;
                --left;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return ok;
    }

private:
    static iconv_t Closed() { return reinterpret_cast<iconv_t>(-1); }
    const char* from_;
    const char* to_;
    iconv_t cd_ = Closed();
};

Converter& FromGbk() {
    thread_local Converter c("GBK", "UTF-8");
    return c;
}
Converter& ToGbk() {
    thread_local Converter c("UTF-8", "GBK");
    return c;
}
}  // namespace

std::string OsGbkToUtf8(const std::string& gbk) {
    if (IsAscii(gbk)) return gbk;
    std::string out;
    FromGbk().Run(gbk, out, true);
    return out;
}

bool OsUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    if (IsAscii(utf8)) {
        gbk = utf8;
        return true;
    }
    return ToGbk().Run(utf8, gbk, false);
}

bool OsIsValidGbk(const std::string& gbk) {
    if (IsAscii(gbk)) return true;
    std::string out;
    return FromGbk().Run(gbk, out, false);
}
