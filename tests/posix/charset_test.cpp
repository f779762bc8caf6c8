// The GBK conversions give what the C library's own converter gives, for
// every character and for the broken input the program meets in hive files
// and typed text.
#include "os/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {
// The reference: iconv, with the same replacement rule (one U+FFFD per
// byte that does not start a character).
bool Iconv(const char* from, const char* to, const std::string& in, std::string& out, bool replace) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    bool ok = true;
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        ok = false;
        if (!replace) break;
        out += "\xEF\xBF\xBD";
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return ok;
}

std::string Utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}
}  // namespace

TEST(GbkCharset, EveryOneAndTwoByteSequenceDecodesAsTheCLibraryDoes) {
    int mismatches = 0;
    for (unsigned a = 0x80; a <= 0xFF; ++a) {
        for (int t = -1; t <= 0xFF; ++t) {
            std::string in(1, static_cast<char>(a));
            if (t >= 0) in += static_cast<char>(t);
            std::string want, got = OsGbkToUtf8(in);
            bool valid = Iconv("GBK", "UTF-8", in, want, true);
            if (got != want || OsIsValidGbk(in) != valid) {
                if (++mismatches <= 5) ADD_FAILURE() << std::hex << "bytes " << a << " " << t;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(GbkCharset, EveryCodePointEncodesAsTheCLibraryDoes) {
    int mismatches = 0, carried = 0;
    for (uint32_t cp = 1; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0x1FF) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string in = "a" + Utf8(cp) + "b", want, got;
        bool wantOk = Iconv("UTF-8", "GBK", in, want, false);
        bool gotOk = OsUtf8ToGbk(in, got);
        if (wantOk) ++carried;
        if (gotOk != wantOk || (wantOk && got != want)) {
            if (++mismatches <= 5) ADD_FAILURE() << std::hex << "U+" << cp;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(carried, 20000);
}

TEST(GbkCharset, BrokenInputAndRoundTrips) {
    struct Case {
        const char* utf8;
        bool carried;
    } cases[] = {
        {"\xE6\x9B\xB4\xE6\x96\xB0\xE6\x88\x90\xE5\x8A\x9F", true},  // 更新成功
        {"abc \xE2\x82\xAC", true},                                   // the euro sign is one GBK byte
        {"\xC0\xAF", false},                                          // overlong '/'
        {"\xED\xA0\x80", false},                                      // a surrogate
        {"\xE6\x9B", false},                                          // cut short
        {"\xF0\x9F\x98\x80", false},                                  // outside GBK
        {"\xE3\x81\x82", true},                                       // Japanese kana, in GBK
    };
    for (const Case& c : cases) {
        std::string gbk, want;
        bool ok = OsUtf8ToGbk(c.utf8, gbk);
        EXPECT_EQ(ok, c.carried) << c.utf8;
        EXPECT_EQ(ok, Iconv("UTF-8", "GBK", c.utf8, want, false)) << c.utf8;
        if (ok) {
            EXPECT_EQ(gbk, want);
            EXPECT_TRUE(OsIsValidGbk(gbk));
            EXPECT_EQ(OsGbkToUtf8(gbk), c.utf8);
        }
    }
    // A lead byte cut off at the end, a stray second byte and a lone 0xFF
    // each become one replacement character; what follows them survives.
    std::string broken = "ok\xB8\x7F\xFFz\xB8";
    std::string want;
    Iconv("GBK", "UTF-8", broken, want, true);
    EXPECT_EQ(OsGbkToUtf8(broken), want);
    EXPECT_EQ(OsGbkToUtf8(broken), "ok\xEF\xBF\xBD\x7F\xEF\xBF\xBDz\xEF\xBF\xBD");
    EXPECT_FALSE(OsIsValidGbk(broken));
}
