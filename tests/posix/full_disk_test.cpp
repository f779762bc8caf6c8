// A disk that takes no more (here: a file size limit): a save that could not
// write keeps the program's results, through a reload after an outside edit,
// until a save succeeds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

#include "core/update_tables.h"
#include "os/registry.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/scratch_registry.h"

namespace {
const char Key[] = "Software\\Quillon Inc\\Skyvane\\Accounts\\0";

void ResetRecords() {
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    for (Account& a : AccountTable) a = Account{};
}

std::string StoredHostName() {
    OsRegKey key = nullptr;
    if (OsRegOpenKey(OsRegLocalMachine(), Key, OsRegAccess::Read, key) != OsRegOk) return "?";
    OsRegKeyHandle holder(key);
    char text[128] = {};
    uint32_t type = 0, size = sizeof text - 1;
    if (OsRegQueryValue(key, "HostName", &type, text, &size) != OsRegOk) return "?";
    return text;
}

uint32_t StoredLastIP() {
    OsRegKey key = nullptr;
    if (OsRegOpenKey(OsRegLocalMachine(), Key, OsRegAccess::Read, key) != OsRegOk) return 1;
    OsRegKeyHandle holder(key);
    uint32_t value = 1, type = 0, size = sizeof value;
    OsRegQueryValue(key, "LastIP", &type, &value, &size);
    return value;
}

// Files of this process grow no larger than a few bytes meanwhile.
class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, SIG_IGN);
        rlimit low = old_;
        low.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit old_{};
};
}  // namespace

TEST(FullDisk, APassResultThatCouldNotBeSavedSurvivesAReloadUntilASaveSucceeds) {
    ScratchRegistry scratch;
    ResetRecords();
    BindPreferences(PreferenceStore);
    LoadSettings();
    Prefs.AccountCount = 1;
    SetAccountDefaults(AccountTable[0]);
    std::strcpy(AccountTable[0].Server, DomainTable[1].DomainName);
    std::strcpy(AccountTable[0].HostName, "home");
    std::strcpy(AccountTable[0].UserName, "alice");
    BindAccounts(AccountStore, true);
    SaveSettings();
    ASSERT_FALSE(SettingsUnsaved());

    // A pass's outcome, and its save on the full disk.
    AccountTable[0].LastIP = 0x0700000B;
    AccountTable[0].LastUpdate = 1234;
    {
        FullDisk full;
        SaveSettings();
    }
    EXPECT_TRUE(SettingsUnsaved());
    EXPECT_EQ(StoredLastIP(), 0u);

    // Someone edits the settings from outside; the program reloads them.
    OsRegKey key = nullptr;
    ASSERT_EQ(OsRegCreateKey(OsRegLocalMachine(), Key, key), OsRegOk);
    OsRegSetValue(key, "HostName", OsRegTypeText, "office", 7);
    OsRegCloseKey(key);
    ReloadSettings();
    EXPECT_EQ(AccountTable[0].LastIP, 0x0700000Bu);
    EXPECT_EQ(AccountTable[0].LastUpdate, 1234);
    EXPECT_STREQ(AccountTable[0].HostName, "office");
    EXPECT_FALSE(SettingsUnsaved());  // that reload saved, the disk having room again

    // And another save after a failed one, without a reload between.
    AccountTable[0].LastIP = 0x0800000B;
    {
        FullDisk full;
        SaveSettings();
    }
    ASSERT_EQ(OsRegCreateKey(OsRegLocalMachine(), Key, key), OsRegOk);
    OsRegSetValue(key, "HostName", OsRegTypeText, "garden", 7);
    OsRegCloseKey(key);
    SaveSettings();
    EXPECT_EQ(StoredLastIP(), 0x0800000Bu);
    EXPECT_EQ(StoredHostName(), "garden");

    ResetRecords();
    BindPreferences(PreferenceStore);
    LoadSettings();
    EXPECT_EQ(AccountTable[0].LastIP, 0x0800000Bu);
    EXPECT_EQ(AccountTable[0].LastUpdate, 1234);
    ResetRecords();
}
