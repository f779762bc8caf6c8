// The settings windows' fixture.
#include "settings_window_fixture.h"

#include <mutex>

#include "engine/interface_detection.h"
#include "os/net.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/exchange_support.h"

namespace {
// Gives each settings-window test an empty registry, an empty account table and a fixed list of
// three interfaces. SetUp extends the one in UiFixture, binds both stores to the records and saves
// once; TearDown undoes this in reverse. Enter drives the accounts window, Record and Count read
// memory under the records lock, and Reload fills memory from the stores again.
int TwoInterfaces(unsigned char* area, int size) {
    if (size < 3 * InterfaceEntrySize) return 0;
    MakeInterfaceEntry(area, 1 | InterfaceLoopbackFlag, Address("127.0.0.1"));
    MakeInterfaceEntry(area + InterfaceEntrySize, 1, Address(SettingsWindowTest::kInterfaceA));
    MakeInterfaceEntry(area + 2 * InterfaceEntrySize, 1, Address(SettingsWindowTest::kInterfaceB));
    return 3 * InterfaceEntrySize;
}

void CloseWindow(MemoryDialog* w) {
    if (w) w->DestroyWindow();
}
}  // namespace

void SettingsWindowTest::SetUp() {
    UiFixture::SetUp();
    PreferenceStore.Clear();
    AccountStore.Clear();
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (Account& a : AccountTable) a = Account{};
        Prefs.AccountCount = 0;
        Prefs.AutoStart = 0;
    }
    // Bound after the records are reset, so that the save below writes this state: no accounts and
    // AutoStart 0.
    BindPreferences(PreferenceStore);
    BindAccounts(AccountStore, true);
    SaveSettings();
    OsSetInterfaceSourceForTests(TwoInterfaces);
    // Drops what the steps above logged, so a test sees only events of its own.
    ClearEvents();
}

void SettingsWindowTest::TearDown() {
    // The windows go first, while the stores and the fake interfaces are still in place. A window
    // that was never opened gives null, which CloseWindow skips.
    CloseWindow(Window(IDD_ACCOUNTS));
    CloseWindow(Window(IDD_PROPERTIES));
    OsSetInterfaceSourceForTests(nullptr);
    PreferenceStore.Clear();
    AccountStore.Clear();
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (Account& a : AccountTable) a = Account{};
        Prefs.AccountCount = 0;
    }
    UiFixture::TearDown();
}

void SettingsWindowTest::Reload() {
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (Account& a : AccountTable) a = Account{};
        // Memory is wiped before the load, so values seen afterwards cannot be leftovers of an
        // unsaved edit.
        Prefs = Preferences{};
    }
    LoadSettings();
}

void SettingsWindowTest::Enter(MemoryDialog& w, const std::string& user, const std::string& password,
                               const std::string& host, int domainPosition) {
    w.Type(IDC_ACC_USER_NAME, user);
    w.Type(IDC_ACC_PASSWORD, password);
    w.Type(IDC_ACC_HOST_NAME, host);
    w.Choose(IDC_ACC_DOMAIN, domainPosition);
    w.Click(IDC_ACC_ADD);
}

Account SettingsWindowTest::Record(int index) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return AccountTable[index];
}

int32_t SettingsWindowTest::Count() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return Prefs.AccountCount;
}

std::vector<std::string> SettingsWindowTest::Entries(MemoryDialog& w, int32_t id) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < w.EntryCount(id); ++i) out.push_back(w.EntryText(id, i));
    return out;
}
