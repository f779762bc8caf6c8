// The REGEDIT4 hive text: what it writes for each kind of value, that it
// reads back byte for byte, and which damaged texts it refuses.
#include "os/posix/hive_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Does only the writing half; the caller parses the result back itself, under the same root name,
// since a section under another root is refused.
std::string RoundTrip(const HiveData& data) { return FormatHive(data, "HKEY_LOCAL_MACHINE"); }
}  // namespace

// Text gets the quoted form only if it ends in its single NUL, holds no line break and converts
// from GBK; otherwise hex(1) keeps the raw bytes. So D6 D0 CE C4 00 is written as two UTF-8
// characters and must come back as those five bytes. A number needs all four bytes for dword: 78
// 56 34 12, low byte first, gives 12345678, while a lone 01 becomes hex(4):01.
TEST(HiveFile, ValuesKeepTheirBytesAndTextsAreReadableUtf8) {
    // Built by count because a "\0" literal would convert to an empty std::string.
    const std::string nul(1, '\0');
    struct {
        const char* what;
        uint32_t type;
        std::string data;
        std::string line;  // as written, UTF-8
    } cases[] = {
        {"text", OsRegTypeText, "192.168.0.1" + nul, "\"A\"=\"192.168.0.1\""},
        {"quotes and backslashes", OsRegTypeText, "a\"b\\c" + nul, "\"A\"=\"a\\\"b\\\\c\""},
        {"GBK text", OsRegTypeText, "\xD6\xD0\xCE\xC4" + nul, "\"A\"=\"\xE4\xB8\xAD\xE6\x96\x87\""},
        {"empty text", OsRegTypeText, nul, "\"A\"=\"\""},
        {"text without NUL", OsRegTypeText, "abc", "\"A\"=hex(1):61,62,63"},
        {"not GBK", OsRegTypeText, "\xFF\xFE" + nul, "\"A\"=hex(1):ff,fe,00"},
        {"line break", OsRegTypeText, "a\nb" + nul, "\"A\"=hex(1):61,0a,62,00"},
        {"inner NUL", OsRegTypeText, "a" + nul + "b" + nul, "\"A\"=hex(1):61,00,62,00"},
        {"number", OsRegTypeNumber, std::string("\x78\x56\x34\x12", 4), "\"A\"=dword:12345678"},
        {"short number", OsRegTypeNumber, "\x01", "\"A\"=hex(4):01"},
        {"binary", OsRegTypeBinary, std::string("\x00\xff", 2), "\"A\"=hex:00,ff"},
        {"empty binary", OsRegTypeBinary, "", "\"A\"=hex:"},
        {"other type", 7, "x" + nul + nul, "\"A\"=hex(7):78,00,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HiveData data;
        data.Create("Software\\K").Values.push_back(OsRegValue{"A", c.type, c.data});
        std::string text = RoundTrip(data);
        // The newlines at both ends make this match whole lines, with the value directly below its
        // key header.
        EXPECT_NE(std::string::npos, text.find("\n[HKEY_LOCAL_MACHINE\\Software\\K]\n" + c.line + "\n")) << text;
        // A second, empty HiveData, so the checks below see only what came from the text.
        HiveData back;
        std::string error;
        ASSERT_TRUE(ParseHive(text, "HKEY_LOCAL_MACHINE", back, &error)) << error;
        HiveKey* k = back.Find("software\\k");
        ASSERT_NE(nullptr, k);
        ASSERT_EQ(1u, k->Values.size());
        EXPECT_EQ(c.type, k->Values[0].Type);
        EXPECT_EQ(c.data, k->Values[0].Data);
    }
}

TEST(HiveFile, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    HiveData data;
    bool created = false;
    data.Create("Software\\Quillon Inc\\Skyvane", &created);
    EXPECT_TRUE(created);
    data.Create("SOFTWARE\\quillon inc\\SKYVANE\\Accounts", &created);
    EXPECT_TRUE(created);
    // Already there, although never created by itself: the first Create made the parents of its
    // path too.
    data.Create("software\\QUILLON INC", &created);
    EXPECT_FALSE(created);
    ASSERT_NE(nullptr, data.Find("SoftWare\\Quillon INC\\Skyvane\\ACCOUNTS"));
    // The stored path joins the first spelling of the parents with the new last part.
    EXPECT_EQ("Software\\Quillon Inc\\Skyvane\\Accounts", data.Find("software\\quillon inc\\skyvane\\accounts")->Path);
    data.Create("Software\\Quillon Inc\\Skyvane 2");
    // Direct children only, so Accounts, one level further down, is not listed.
    EXPECT_EQ((std::vector<std::string>{"Skyvane", "Skyvane 2"}), data.SubKeyNames("software\\quillon inc"));
    // Erasing goes by whole path parts: "Skyvane 2" merely starts with the same letters and must
    // survive.
    EXPECT_TRUE(data.EraseTree("SOFTWARE\\Quillon Inc\\Skyvane"));
    EXPECT_EQ(nullptr, data.Find("Software\\Quillon Inc\\Skyvane\\Accounts"));
    EXPECT_NE(nullptr, data.Find("Software\\Quillon Inc\\Skyvane 2"));
}

// The key appears twice and the sections merge: the later N, 2, replaces 1f, while the default
// value and B stay. The backslash at the line end carries B on to its third byte.
TEST(HiveFile, ReadsWhatPeopleWriteByHand) {
    std::string text =
        "\xEF\xBB\xBFREGEDIT4\r\n\r\n; comment\r\n[HKEY_LOCAL_MACHINE\\Software\\A]  \r\n"
        "@=\"default\"\r\n\"N\" = dword:1f\r\n\"B\"=hex:01,02,\\\r\n  03\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\A]\r\n\"N\"=dword:00000002\r\n";
    HiveData data;
    std::string error;
    ASSERT_TRUE(ParseHive(text, "HKEY_LOCAL_MACHINE", data, &error)) << error;
    HiveKey* k = data.Find("Software\\A");
    ASSERT_NE(nullptr, k);
    // The @ value is stored under the empty name, and its text gains the closing NUL.
    EXPECT_EQ(std::string("default") + '\0', k->FindValue("")->Data);
    EXPECT_EQ(std::string("\x02\x00\x00\x00", 4), k->FindValue("n")->Data);
    EXPECT_EQ("\x01\x02\x03", k->FindValue("B")->Data);
    EXPECT_NE(nullptr, data.Find("Software"));
    // An entirely empty text counts as a hive without keys, whereas a text with content needs the
    // header.
    HiveData empty;
    EXPECT_TRUE(ParseHive("", "HKEY_LOCAL_MACHINE", empty, &error));
}

// Some limits shown here: a dword has at most eight digits, a hex byte exactly two, and C3 must be
// followed by a UTF-8 continuation byte, which 28 is not.
TEST(HiveFile, DamagedTextsAreRefused) {
    const char* bad[] = {
        "[HKEY_LOCAL_MACHINE\\Software]\n",                        // no header
        "REGEDIT4\n\"A\"=dword:1\n",                               // value outside a key
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\n",               // unterminated key
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=dword:123456789\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=\"unterminated\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=hex:1,02\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=hex:01,zz\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=dword:00000001\ngarbage\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=\"\xC3\x28\"\n",  // not UTF-8
        "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n",               // other root
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\\\X]\n",         // empty key part
        "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Software]\n",             // deletion in a hive
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=-\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=\"\xF0\x9F\x98\x80\"\n",  // no GBK form
    };
    for (const char* t : bad) {
        SCOPED_TRACE(t);
        HiveData data;
        // The error pointer may be null, even when parsing fails.
        EXPECT_FALSE(ParseHive(t, "HKEY_LOCAL_MACHINE", data, nullptr));
    }
    // An import file may delete keys and values.
    std::vector<RegFileSection> sections;
    // Yields sections in file order instead of a merged tree, so one text can address both roots
    // and deletions remain visible as flags.
    ASSERT_TRUE(ParseRegText("REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\X]\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=-\n", true,
                             sections, nullptr));
    // Must stop the test on failure, as the next lines index both sections.
    ASSERT_EQ(2u, sections.size());
    EXPECT_TRUE(sections[0].DeleteKey);
    EXPECT_TRUE(sections[1].Values.at(0).Delete);
}
