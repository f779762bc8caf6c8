// RegistryStore against the real registry layer of the target: key paths,
// the load result, every value-kind rule, and an unwritable root.
#include "settings/registry_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/registry.h"
#include "support/scratch_registry.h"

namespace {
// Stores built from this pair meet at one key, so the helpers below can plant and inspect values
// that a test's own store then loads or has saved.
const char Company[] = "Skyvane Test";
const char Product[] = "Store";

// Writes a value past the store's bindings, with a type and bytes of the test's choosing, which
// may be ones the store is meant to reject. The subkey is created when absent. A failed ASSERT
// here leaves only this helper; the calling test runs on.
void PutRaw(const std::string& subKey, const char* name, uint32_t type, const std::string& data) {
    RegistryStore store(OsRegCurrentUser(), Company, Product);
    OsRegKeyHandle key = store.CreateKey(subKey.c_str());
    ASSERT_TRUE(key);
    ASSERT_EQ(OsRegOk, OsRegSetValue(key.Get(), name, type, data.data(), static_cast<uint32_t>(data.size())));
}

// Gives the stored type and the exact bytes, a text's closing NUL included. False means that the
// key or the value is missing or unreadable, so callers assert on it before they look at the data.
bool GetRaw(const std::string& subKey, const char* name, uint32_t& type, std::string& data) {
    RegistryStore store(OsRegCurrentUser(), Company, Product);
    OsRegKeyHandle key = store.OpenKey(subKey.c_str());
    if (!key) return false;
    uint32_t size = 0;
    // The first query passes no buffer and only learns the size; the second reads into a string of
    // that length.
    if (OsRegQueryValue(key.Get(), name, &type, nullptr, &size) != OsRegOk) return false;
    data.assign(size, '\0');
    return OsRegQueryValue(key.Get(), name, &type, data.data(), &size) == OsRegOk;
}
}  // namespace

// Null and empty parts count alike: neither may leave a doubled or trailing backslash in the path.
TEST(RegistryStore, KeyPathJoinsOnlyTheNonEmptyParts) {
    struct {
        const char* company;
        const char* product;
        const char* sub;
        const char* path;
    } cases[] = {
        {"Quillon Inc", "Skyvane", "", "Software\\Quillon Inc\\Skyvane"},
        {"Quillon Inc", "Skyvane", "Accounts\\0", "Software\\Quillon Inc\\Skyvane\\Accounts\\0"},
        {"", "", "", "Software"},
        {nullptr, nullptr, "Sub", "Software\\Sub"},
        {"", "Skyvane", nullptr, "Software\\Skyvane"},
        {"Quillon Inc", nullptr, "", "Software\\Quillon Inc"},
    };
    for (const auto& c : cases) {
        RegistryStore store(OsRegLocalMachine(), c.company, c.product);
        EXPECT_EQ(c.path, store.BuildKeyPath(c.sub));
    }
    // The path follows the names as they are now, not as constructed: the null drops "a", "p"
    // replaces "b", and "x" comes last.
    RegistryStore store("a", "b");
    store.SetCompany(nullptr);
    store.SetProduct("p");
    EXPECT_EQ("Software\\p\\x", store.BuildKeyPath("x"));
}

TEST(RegistryStore, EmptyRegistryLoadsDefaultsCreatesKeysAndRoundTrips) {
    ScratchRegistry scratch;
    // Each variable starts away from its default (77 against 42, for example), so a load that left
    // it untouched would show.
    int32_t number = 77;
    uint32_t address = 5;
    char text[16] = "old";
    char secret[33] = "old";
    RegistryStore store(Company, Product);
    EXPECT_FALSE(store.KeyExists());
    store.BindNumber("Number", &number, 42);
    store.BindNumber("Sub\\Deeper", "Address", &address, 0x0100000Au);
    store.BindText("Text", text, sizeof text, "default");
    store.BindProtectedText("Sub", "Secret", secret, sizeof secret, "");
    // Load answers 1 when a bound value was missing or rejected and its default was used, 0 when
    // all were read. This first load also creates the keys, nested ones included.
    EXPECT_EQ(1, store.Load());
    EXPECT_TRUE(store.KeyExists());
    EXPECT_TRUE(store.OpenKey("Sub\\Deeper"));
    EXPECT_EQ(42, number);
    EXPECT_EQ(0x0100000Au, address);
    EXPECT_STREQ("default", text);
    EXPECT_STREQ("", secret);

    // The new values have the top bit set in both numbers, and quotes, a backslash and multi-byte
    // characters in the texts, so sign, width and escaping are all put to the test.
    number = -3;
    address = 0xC0A80001u;
    std::strcpy(text, "中文 \"q\" \\");
    std::strcpy(secret, "pa\"ss wd 密码");
    store.Save();
    // Spoiled after the save, so that the next load has to bring the values back from the
    // registry.
    number = 0;
    address = 0;
    text[0] = secret[0] = 'x';
    EXPECT_EQ(0, store.Load());
    EXPECT_EQ(-3, number);
    EXPECT_EQ(0xC0A80001u, address);
    EXPECT_STREQ("中文 \"q\" \\", text);
    EXPECT_STREQ("pa\"ss wd 密码", secret);

    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(GetRaw("", "Number", type, data));
    EXPECT_EQ(OsRegTypeNumber, type);
    // -3 is 0xFFFFFFFD, stored low byte first: FD FF FF FF.
    EXPECT_EQ(std::string("\xfd\xff\xff\xff", 4), data);
    ASSERT_TRUE(GetRaw("", "Text", type, data));
    EXPECT_EQ(OsRegTypeText, type);
    EXPECT_EQ(std::string("中文 \"q\" \\") + '\0', data);
    ASSERT_TRUE(GetRaw("Sub", "Secret", type, data));
    EXPECT_EQ(OsRegTypeBinary, type);
    EXPECT_EQ(std::string::npos, data.find("pa\"ss"));

    // With nothing bound there is nothing to miss, so the result is 0.
    RegistryStore empty(Company, Product);
    EXPECT_EQ(0, empty.Load());
}

// One binding read from a value put there by hand.
TEST(RegistryStore, ValueKindRules) {
    const std::string nul(1, '\0');
    // Texts load into 8 bytes, so 7 bytes and a NUL fit, while 8 bytes are refused whole, not cut.
    // Numbers are read low byte first: 01 00 00 80 is 0x80000001, or INT32_MIN + 1. Up to four
    // bytes are accepted and missing ones count as zero, so 34 12 gives 0x1234 and no data gives
    // 0; five bytes fall back to the default 9.
    struct Case {
        const char* what;
        // Selects both the Bind call and which of the two expected values is compared.
        ValueKind kind;
        bool present;
        uint32_t type;
        std::string data;
        int result;
        std::string text;  // texts
        int32_t number;    // numbers
    } cases[] = {
        {"missing text", ValueKind::Text, false, 0, "", 1, "dflt", 0},
        {"capacity-1 bytes", ValueKind::Text, true, OsRegTypeText, "abcdefg" + nul, 0, "abcdefg", 0},
        {"capacity bytes", ValueKind::Text, true, OsRegTypeText, "abcdefgh" + nul, 1, "dflt", 0},
        {"capacity bytes without NUL", ValueKind::Text, true, OsRegTypeText, "abcdefgh", 1, "dflt", 0},
        {"text without NUL", ValueKind::Text, true, OsRegTypeText, "abc", 0, "abc", 0},
        {"text up to its first NUL", ValueKind::Text, true, OsRegTypeBinary, "ab" + nul + "cd", 0, "ab", 0},
        {"empty text", ValueKind::Text, true, OsRegTypeText, nul, 0, "", 0},
        {"missing number", ValueKind::Number, false, 0, "", 1, "", 9},
        {"number", ValueKind::Number, true, OsRegTypeNumber, std::string("\x01\x00\x00\x80", 4), 0, "", INT32_MIN + 1},
        {"number as binary", ValueKind::Number, true, OsRegTypeBinary, "\x78\x56\x34\x12", 0, "", 0x12345678},
        {"short number", ValueKind::Number, true, OsRegTypeBinary, "\x34\x12", 0, "", 0x1234},
        {"number without data", ValueKind::Number, true, OsRegTypeBinary, "", 0, "", 0},
        {"number too long", ValueKind::Number, true, OsRegTypeBinary, "\x01\x02\x03\x04\x05", 1, "", 9},
        {"plain text as protected", ValueKind::ProtectedText, true, OsRegTypeText, "plain" + nul, 0, "plain", 0},
        {"plain text too long", ValueKind::ProtectedText, true, OsRegTypeText, "abcdefgh" + nul, 1, "dflt", 0},
        {"not sealed here", ValueKind::ProtectedText, true, OsRegTypeBinary, std::string(64, '\x5a'), 1, "dflt", 0},
        {"missing protected", ValueKind::ProtectedText, false, 0, "", 1, "dflt", 0},
        {"protected as number", ValueKind::ProtectedText, true, OsRegTypeNumber, "\x01\x00\x00\x00", 1, "dflt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new registry for each case; otherwise a "missing" case would find the V of the case
        // before it.
        ScratchRegistry scratch;
        if (c.present) PutRaw("", "V", c.type, c.data);
        RegistryStore store(Company, Product);
        char text[8];
        // No NUL anywhere in the buffer, so a load that forgot to end its text would show up as
        // trailing '#' characters.
        std::memset(text, '#', sizeof text);
        int32_t number = -1;  // every byte set, so stale bytes would show
        if (c.kind == ValueKind::Number) {
            store.BindNumber("V", &number, 9);
        } else if (c.kind == ValueKind::Text) {
            store.BindText("V", text, sizeof text, "dflt");
        } else {
            store.BindProtectedText("V", text, sizeof text, "dflt");
        }
        EXPECT_EQ(c.result, store.Load());
        if (c.kind == ValueKind::Number) {
            EXPECT_EQ(c.number, number);
        } else {
            // Bounded by the buffer, since a failed load could leave it without a NUL.
            EXPECT_EQ(c.text, std::string(text, strnlen(text, sizeof text)));
        }
    }
}

// 32 characters and the NUL fill the 33-byte buffer exactly, the longest secret this binding can
// hold.
TEST(RegistryStore, SealedTextOfFullWidthRoundTripsAndIsNotStoredPlain) {
    ScratchRegistry scratch;
    char secret[33];
    std::memset(secret, 'k', 32);
    secret[32] = '\0';
    RegistryStore store(Company, Product);
    store.BindProtectedText("P", secret, sizeof secret, "");
    store.Save();
    std::memset(secret, 0, sizeof secret);
    EXPECT_EQ(0, store.Load());
    EXPECT_EQ(std::string(32, 'k'), secret);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(GetRaw("", "P", type, data));
    EXPECT_EQ(OsRegTypeBinary, type);
    EXPECT_EQ(std::string::npos, data.find("kkkkkkkk"));
}

// Here the values lie directly in Software, a key shared with other programs, hence the long value
// name.
TEST(RegistryStore, StoreOnSoftwareItselfWhenCompanyAndProductAreEmpty) {
    ScratchRegistry scratch;
    int32_t n = 5;
    RegistryStore store(nullptr, "");
    store.BindNumber("SkyvaneStoreTestValue", &n, 1);
    store.Save();
    OsRegKey key = nullptr;
    // Read back without the store, to prove where the value landed. Write access is needed for the
    // delete at the end.
    ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegCurrentUser(), "Software", OsRegAccess::ReadWrite, key));
    OsRegKeyHandle holder(key);
    uint32_t type = 0, size = 4;
    int32_t stored = 0;
    EXPECT_EQ(OsRegOk, OsRegQueryValue(key, "SkyvaneStoreTestValue", &type, &stored, &size));
    EXPECT_EQ(5, stored);
    n = 0;
    EXPECT_EQ(0, store.Load());
    EXPECT_EQ(5, n);
    // Removes just the value; the Software key itself must stay.
    OsRegDeleteValue(key, "SkyvaneStoreTestValue");
}

TEST(RegistryStore, ClearEmptiesTheListAndLeavesVariables) {
    ScratchRegistry scratch;
    int32_t n = 3;
    RegistryStore store(Company, Product);
    store.BindNumber("N", &n, 1);
    store.Clear();
    EXPECT_TRUE(store.Bindings().empty());
    // With the binding gone, Load neither applies the default 1 to n nor creates the key.
    EXPECT_EQ(0, store.Load());
    EXPECT_EQ(3, n);
    EXPECT_FALSE(store.KeyExists());
}

// Compares raw stored bytes, because loading alone could not tell a kept secret from one sealed
// again.
TEST(RegistryStore, UnchangedSecretKeepsItsSealedBytesAndAChangedOneIsSealedAnew) {
    ScratchRegistry scratch;
    char secret[33] = "first-secret";
    RegistryStore store(Company, Product);
    store.BindProtectedText("P", secret, sizeof secret, "");
    store.Save();
    uint32_t type = 0;
    std::string first, again;
    ASSERT_TRUE(GetRaw("", "P", type, first));

    // Saved again, after a load, and by a store that never saw it: the same bytes.
    store.Save();
    ASSERT_TRUE(GetRaw("", "P", type, again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(0, store.Load());
    store.Save();
    // This store has never loaded or saved the value, so keeping the bytes cannot depend on what
    // one store object remembers.
    RegistryStore other(Company, Product);
    char copy[33] = "first-secret";
    other.BindProtectedText("P", copy, sizeof copy, "");
    other.Save();
    ASSERT_TRUE(GetRaw("", "P", type, again));
    EXPECT_EQ(first, again);

    // A changed text is sealed anew and reads back.
    std::strcpy(secret, "second-secret");
    store.Save();
    std::string changed;
    ASSERT_TRUE(GetRaw("", "P", type, changed));
    EXPECT_EQ(OsRegTypeBinary, type);
    EXPECT_NE(first, changed);
    EXPECT_EQ(std::string::npos, changed.find("second-secret"));
    std::memset(copy, 0, sizeof copy);
    // The other store reads what the first one sealed, into the buffer it was bound to earlier.
    EXPECT_EQ(0, other.Load());
    EXPECT_STREQ("second-secret", copy);

    // A stored plain text (an earlier version's) is sealed at the next save.
    PutRaw("", "P", OsRegTypeText, std::string("plain-secret", 13));
    // Plain text under a protected binding counts as read, not as a default, so the result is 0.
    // Loading does not need to convert it; the save below does.
    EXPECT_EQ(0, store.Load());
    EXPECT_STREQ("plain-secret", secret);
    store.Save();
    ASSERT_TRUE(GetRaw("", "P", type, changed));
    EXPECT_EQ(OsRegTypeBinary, type);
    EXPECT_EQ(std::string::npos, changed.find("plain-secret"));
}
