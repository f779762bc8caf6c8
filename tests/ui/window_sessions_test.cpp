// What the settings windows hold before their OK, against every other save:
// none of it reaches the disk, Cancel brings back exactly what was stored,
// and a pass that runs meanwhile keeps its outcome whatever the window does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/update_pass.h"
#include "os/registry.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "settings_window_fixture.h"
#include "support/pass_environment.h"
#include "ui/accounts_window.h"
#include "ui/properties_window.h"

namespace {

struct OnDisk {
    int32_t Connection = -1;
    std::vector<std::string> Accounts;  // "user:password"
    std::vector<uint32_t> LastIPs;
};

// Straight from the registry, without touching the records.
OnDisk Stored() {
    OnDisk out;
    RegistryStore prefs(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
    int32_t count = 0;
    prefs.BindNumber("Accounts", "Count", &count, 0);
    prefs.BindNumber("Connection", &out.Connection, -1);
    prefs.Load();
    for (int i = 0; i < count && i < MaxAccounts; ++i) {
        RegistryStore one(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
        std::string sub = "Accounts\\" + std::to_string(i);
        char user[33] = "", password[33] = "";
        uint32_t lastIP = 0;
        one.BindText(sub.c_str(), "UserName", user, sizeof user, "");
        one.BindProtectedText(sub.c_str(), "Password", password, sizeof password, "");
        one.BindNumber(sub.c_str(), "LastIP", &lastIP, 0u);
        one.Load();
        out.Accounts.push_back(std::string(user) + ":" + password);
        out.LastIPs.push_back(lastIP);
    }
    return out;
}

std::vector<std::string> InMemory() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    std::vector<std::string> out;
    for (int i = 0; i < Prefs.AccountCount; ++i)
        out.push_back(std::string(AccountTable[i].UserName) + ":" + AccountTable[i].Password);
    return out;
}

void UsualPreferences() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    SetPreferenceDefaults(Prefs);
    Prefs.AutoStart = 0;
    Prefs.Connection = 1;
    Prefs.AccountCount = 0;
}

class WindowSessions : public SettingsWindowTest {
protected:
    MemoryDialog& OpenAccounts() {
        ShowAccountsWindow();
        return *Window(IDD_ACCOUNTS);
    }
    MemoryDialog& OpenProperties() {
        ShowPropertiesWindow();
        return *Window(IDD_PROPERTIES);
    }
};

const std::vector<std::string> kStored = {"ann:pa", "ben:pb"};

// An unconfirmed add and delete in the accounts window, an unconfirmed
// detection method in the properties window; meanwhile the other window's
// OK, restore defaults, the exit's save and a pass's save.
TEST_F(WindowSessions, NoOtherSaveStoresWhatAWindowHoldsAndCancelBringsBackWhatWasStored) {
    MemoryDialog& first = OpenAccounts();
    Enter(first, "ann", "pa");
    Enter(first, "ben", "pb");
    first.Click(IDOK);
    ASSERT_EQ(Stored().Accounts, kStored);

    MemoryDialog& accounts = OpenAccounts();
    Enter(accounts, "cat", "pc");
    accounts.Choose(IDC_ACC_LIST, 1);
    accounts.Click(IDC_ACC_DELETE);
    ASSERT_EQ(InMemory(), (std::vector<std::string>{"ben:pb", "cat:pc"}));

    OpenProperties().Click(IDOK);
    EXPECT_EQ(Stored().Accounts, kStored) << "properties OK";
    MemoryDialog& properties = OpenProperties();
    properties.Click(IDC_PROP_RESTORE_DEFAULTS);
    EXPECT_EQ(Stored().Accounts, kStored) << "restore defaults";
    EXPECT_EQ(Stored().Connection, 2);
    properties.Choose(IDC_PROP_CONNECTION, 1);  // at once in memory, not stored
    SaveSettings();                             // the exit's, or a pass's
    EXPECT_EQ(Stored().Accounts, kStored) << "exit";
    EXPECT_EQ(Stored().Connection, 2);
    EXPECT_EQ(InMemory(), (std::vector<std::string>{"ben:pb", "cat:pc"})) << "the window keeps its table";

    // The accounts window's OK does not store the properties window's edit.
    accounts.Click(IDOK);
    EXPECT_EQ(Stored().Accounts, (std::vector<std::string>{"ben:pb", "cat:pc"}));
    EXPECT_EQ(Stored().Connection, 2);
    properties.Close();
    EXPECT_EQ(Prefs.Connection, 2);

    // Cancel: exactly the stored table, the deleted password included.
    MemoryDialog& again = OpenAccounts();
    Enter(again, "dan", "pd");
    again.Choose(IDC_ACC_LIST, 1);
    again.Click(IDC_ACC_DELETE);
    OpenProperties().Click(IDOK);
    again.Close();
    EXPECT_EQ(InMemory(), (std::vector<std::string>{"ben:pb", "cat:pc"}));
    EXPECT_EQ(Stored().Accounts, InMemory());
}

// A window gone without OK (say, with the program) keeps nothing it held.
TEST_F(WindowSessions, AWindowDestroyedWithoutOkKeepsNothing) {
    MemoryDialog& w = OpenAccounts();
    Enter(w, "eve", "pe");
    w.DestroyWindow();
    EXPECT_EQ(Count(), 0);
    SaveSettings();
    EXPECT_TRUE(Stored().Accounts.empty());
}

// A pass while a window is open: its request goes once, its outcome is on
// disk whether the window ends with OK or Cancel, the timers stay stopped
// until the window closes, and the next pass finds nothing due.
TEST(WindowSessionPass, TheOutcomeOfAPassDuringAWindowIsKeptAndSentOnce) {
    struct Case {
        int32_t Window;
        bool Ok;
    } cases[] = {{IDD_ACCOUNTS, false}, {IDD_ACCOUNTS, true}, {IDD_PROPERTIES, false}, {IDD_PROPERTIES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Window) + (c.Ok ? " OK" : " Cancel"));
        PassEnvironment e;
        UsualPreferences();
        e.Add(0, "u0");
        SaveSettings();
        ScopedMemoryFrontEnd screen;
        if (c.Window == IDD_ACCOUNTS)
            ShowAccountsWindow();
        else
            ShowPropertiesWindow();
        MemoryDialog* w = screen->Window(c.Window);
        ASSERT_NE(w, nullptr);
        e.hooks.Clear();

        RunUpdatePass(Forced);
        ASSERT_EQ(e.UpdateRequests().size(), 1u);
        EXPECT_TRUE(e.UpdateTimerArms().empty()) << "a pass re-armed the timer while the window was open";
        w->Click(c.Ok ? IDOK : IDCANCEL);
        ASSERT_TRUE(w->Destroyed());
        EXPECT_FALSE(e.UpdateTimerArms().empty()) << "closing re-arms the timers";

        uint32_t address = Address(InterfaceAddressText);
        EXPECT_EQ(AccountTable[0].LastIP, address);
        EXPECT_EQ(AccountTable[0].CurrentIP, address);
        EXPECT_NE(AccountTable[0].StatusText[0], '\0');
        EXPECT_EQ(Stored().LastIPs, std::vector<uint32_t>{address});
        RunUpdatePass(Automatic);
        EXPECT_EQ(e.UpdateRequests().size(), 1u) << "the unchanged address was sent again";
    }
}

// Turning an option on for a registered account sends it at the next pass,
// though the address has not changed.
TEST(WindowSessionPass, AnOptionChangedInTheWindowIsSentAtTheNextPass) {
    PassEnvironment e;
    UsualPreferences();
    e.Add(0, "u0");
    RunUpdatePass(Automatic);
    ASSERT_EQ(e.UpdateRequests().size(), 1u);
    ASSERT_NE(e.UpdateRequests()[0].find("wildcard=OFF"), std::string::npos) << e.UpdateRequests()[0];

    ScopedMemoryFrontEnd screen;
    ShowAccountsWindow();
    MemoryDialog* w = screen->Window(IDD_ACCOUNTS);
    ASSERT_NE(w, nullptr);
    w->Choose(IDC_ACC_LIST, 1);
    ASSERT_TRUE(w->Enabled(IDC_ACC_WILDCARDS));
    w->SetChecked(IDC_ACC_WILDCARDS, true);
    w->Click(IDC_ACC_ADD);
    w->Click(IDOK);

    RunUpdatePass(Automatic);
    ASSERT_EQ(e.UpdateRequests().size(), 2u) << "the changed option was not sent";
    EXPECT_NE(e.UpdateRequests()[1].find("wildcard=ON"), std::string::npos) << e.UpdateRequests()[1];
    // Sent once; nothing changes after that.
    RunUpdatePass(Automatic);
    EXPECT_EQ(e.UpdateRequests().size(), 2u);
}

}  // namespace
