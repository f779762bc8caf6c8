// Settings written by someone else while the program runs: a save keeps
// them, the program's own changes still win where both changed a value, and
// an account count raised from outside brings its accounts in.
#include "settings/outside_edits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/update_tables.h"
#include "os/process_services.h"
#include "os/registry.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/scratch_registry.h"

namespace {
const char Key[] = "Software\\Quillon Inc\\Skyvane";

void Write(const std::string& sub, const char* name, uint32_t type, const std::string& data) {
    OsRegKey key = nullptr;
    ASSERT_EQ(OsRegOk, OsRegCreateKey(OsRegLocalMachine(), sub.empty() ? Key : std::string(Key) + "\\" + sub, key));
    OsRegKeyHandle holder(key);
    ASSERT_EQ(OsRegOk, OsRegSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())));
}
void WriteText(const std::string& sub, const char* name, const std::string& text) {
    Write(sub, name, OsRegTypeText, text + '\0');
}
void WriteNumber(const std::string& sub, const char* name, uint32_t n) {
    std::string d(4, '\0');
    for (int i = 0; i < 4; ++i) d[i] = static_cast<char>(n >> (8 * i));
    Write(sub, name, OsRegTypeNumber, d);
}

class OutsideEdits : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        BindPreferences(PreferenceStore);
        LoadSettings();
        // One account as a user set it up, saved.
        Prefs.AccountCount = 1;
        SetAccountDefaults(AccountTable[0]);
        std::strcpy(AccountTable[0].Server, DomainTable[1].DomainName);
        AccountTable[0].Domain = &DomainTable[1];
        std::strcpy(AccountTable[0].HostName, "home");
        std::strcpy(AccountTable[0].UserName, "alice");
        std::strcpy(AccountTable[0].Password, "old-pass");
        BindAccounts(AccountStore, true);
        SaveSettings();
    }
    void TearDown() override { Reset(); }
    void Reset() {
        PreferenceStore.Clear();
        AccountStore.Clear();
        Prefs = Preferences{};
        for (Account& a : AccountTable) a = Account{};
    }
    // What a fresh start would load now.
    void Restart() {
        Reset();
        BindPreferences(PreferenceStore);
        LoadSettings();
    }
    ScratchRegistry scratch_;
};
}  // namespace

TEST_F(OutsideEdits, ASaveKeepsWhatWasWrittenOutsideAndWhatThePassChanged) {
    // Written from outside while a pass runs...
    WriteText("Accounts\\0", "Password", "new-pass");
    WriteText("Accounts\\0", "HostName", "office");
    WriteNumber("", "FirstCheck", 9);
    WriteNumber("", "DaysToForcedUpdate", 45);
    // ...which meanwhile records its outcome, and the program raises a value both changed.
    AccountTable[0].LastIP = 0x0700000B;
    AccountTable[0].LastUpdate = 1234;
    Prefs.DaysToForcedUpdate = 50;
    SaveSettings();

    EXPECT_STREQ("new-pass", AccountTable[0].Password);
    EXPECT_STREQ("office", AccountTable[0].HostName);
    EXPECT_EQ(&DomainTable[1], AccountTable[0].Domain);
    EXPECT_EQ(9, Prefs.FirstCheck);
    Restart();
    EXPECT_STREQ("new-pass", AccountTable[0].Password);
    EXPECT_STREQ("office", AccountTable[0].HostName);
    EXPECT_EQ(0x0700000Bu, AccountTable[0].LastIP);
    EXPECT_EQ(1234, AccountTable[0].LastUpdate);
    EXPECT_EQ(9, Prefs.FirstCheck);
    EXPECT_EQ(50, Prefs.DaysToForcedUpdate);
}

TEST_F(OutsideEdits, AnAccountAddedOutsideIsLoadedAndKeptNotOverwritten) {
    WriteText("Accounts\\1", "Server", DomainTable[2].DomainName);
    WriteText("Accounts\\1", "HostName", "second");
    WriteText("Accounts\\1", "UserName", "bob");
    WriteText("Accounts\\1", "Password", "bobs-pass");
    WriteNumber("Accounts", "Count", 2);
    // A save with nothing of the program's to write leaves the hive alone.
    SaveSettings();
    EXPECT_EQ(1, Prefs.AccountCount);
    // A pass's outcome is saved together with what came from outside.
    AccountTable[0].LastIP = 0x0700000Bu;
    SaveSettings();
    ASSERT_EQ(2, Prefs.AccountCount);
    EXPECT_STREQ("bob", AccountTable[1].UserName);
    EXPECT_EQ(&DomainTable[2], AccountTable[1].Domain);
    EXPECT_EQ(1, AccountTable[1].Update);
    EXPECT_EQ(2u, AccountStore.Bindings().size() / 10);
    Restart();
    ASSERT_EQ(2, Prefs.AccountCount);
    EXPECT_STREQ("bobs-pass", AccountTable[1].Password);
    EXPECT_STREQ("old-pass", AccountTable[0].Password);
}

TEST_F(OutsideEdits, TheProgramsOwnNewAccountIsNotReplacedByALeftoverSubkey) {
    // A subkey beyond the count, left from an account deleted long ago.
    WriteText("Accounts\\1", "UserName", "ghost");
    Prefs.AccountCount = 2;
    SetAccountDefaults(AccountTable[1]);
    std::strcpy(AccountTable[1].Server, DomainTable[1].DomainName);
    std::strcpy(AccountTable[1].UserName, "carol");
    std::strcpy(AccountTable[1].Password, "carols");
    BindAccounts(AccountStore, true);
    SaveSettings();
    Restart();
    ASSERT_EQ(2, Prefs.AccountCount);
    EXPECT_STREQ("carol", AccountTable[1].UserName);
}

namespace {
std::thread* g_writer = nullptr;
std::atomic<bool> g_written{false};

// Held where the save takes the writer lock for its merge and its writes:
// another writer tries to come in, and is given time to land if nothing
// keeps it out (a save that merged earlier, or let go between its merge and
// its writes, would then write the older value over it).
void WriteFromOutsideMeanwhile() {
    g_writer = new std::thread([] {
        WriteText("Accounts\\0", "HostName", "outside.example");
        g_written = true;
    });
    for (int i = 0; i < 30 && !g_written; ++i) OsSleepMs(10);
}
}  // namespace

TEST_F(OutsideEdits, AWriteBetweenTheMergeAndTheWritesOfASaveIsKept) {
    // Only where the registry can tell its versions apart (a hive file with
    // a writer lock); the system's own registry has no lock to share.
    if (OsRegVersionSeen(OsRegLocalMachine()) < 0) GTEST_SKIP() << "no writer lock in this registry";
    AccountTable[0].LastIP = 0x0700000B;
    OsRegSetBeforeHoldForTests(WriteFromOutsideMeanwhile);
    SaveSettings();
    OsRegSetBeforeHoldForTests(nullptr);
    g_writer->join();
    delete g_writer;
    g_writer = nullptr;
    // The reload that follows an outside edit takes it in.
    ReloadSettings();
    EXPECT_STREQ("outside.example", AccountTable[0].HostName);
    Restart();
    EXPECT_STREQ("outside.example", AccountTable[0].HostName);
    EXPECT_EQ(0x0700000Bu, AccountTable[0].LastIP);
}
