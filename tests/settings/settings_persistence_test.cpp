// Settings persistence on the real registry layer: first and second start,
// takeover of the previous version's settings, domain resolution, sealed
// passwords, the start timers and the Servers overrides.
#include "settings/settings_persistence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/pass_state.h"
#include "core/update_tables.h"
#include "os/paths.h"
#include "os/registry.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "support/recording_hooks.h"
#include "support/scratch_registry.h"

namespace {
// Runs loading and saving of the settings against registry keys and compares three results: the
// values in Prefs and AccountTable, the stored registry values and the texts in the log file. A
// test seeds the registry through Put and its variants, starts the settings with InitSettings or
// with BindPreferences and LoadSettings, and reads back through Get. Records and stores are
// globals, so ResetForStart imitates a new process by clearing them while the registry stays as it
// was. A test that changes the account count itself calls BindAccounts before the next
// SaveSettings.
const char Key[] = "Software\\Quillon Inc\\Skyvane";

std::string Text(int id) { return LoadText(id); }
// Text 227 carries a %s for the account's subkey, so i = 1 puts "Accounts\1" in its place. A text
// without %s comes back unchanged.
std::string AccountText(int i) {
    std::string t = LoadText(227);
    size_t at = t.find("%s");
    if (at != std::string::npos) t.replace(at, 2, "Accounts\\" + std::to_string(i));
    return t;
}
std::vector<std::string> Texts(std::initializer_list<int> ids) {
    std::vector<std::string> out;
    for (int id : ids) out.push_back(Text(id));
    return out;
}

class Persistence : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForStart();
        log_ = scratch_.Dir() + "/test.log";
        SetLogFilePath(log_);
        VerboseLogging = true;
    }
    // Runs while scratch_ still exists, so the log path is detached before the scratch directory's
    // owner is destroyed. ResetEndpoints is needed besides ResetForStart, because host overrides
    // taken in by a load are not among the things ResetForStart clears and would reach the next
    // test.
    void TearDown() override {
        VerboseLogging = false;
        SetLogFilePath(std::string());
        ResetForStart();
        ResetEndpoints();
    }
    // Everything as at process start.
    void ResetForStart() {
        // Only memory is reset. The registry and the log file stay, so a test can call this
        // between two starts and see what the first one left behind.
        PreferenceStore.Clear();
        AccountStore.Clear();
        Prefs = Preferences{};
        for (Account& a : AccountTable) a = Account{};
        Disabled = 0;
    }
    std::vector<std::string> Messages() { return LogFileMessages(log_); }
    // The log path is detached while the file is removed and set again afterwards, so later
    // messages begin a new file and Messages returns only those.
    void ClearLog() {
        SetLogFilePath(std::string());
        std::remove(log_.c_str());
        SetLogFilePath(log_);
    }

    // The test framework builds a new fixture object for each test, so this lives for exactly one
    // test.
    ScratchRegistry scratch_;
    std::string log_;
};

// Writes the bytes as given, so a text must bring its own terminator. The assertions return from
// this helper only: a failed write marks the test as failed, but the test body goes on.
void Put(OsRegKey root, const std::string& sub, const char* name, uint32_t type, const std::string& data) {
    OsRegKey key = nullptr;
    std::string path = sub.empty() ? Key : std::string(Key) + "\\" + sub;
    ASSERT_EQ(OsRegOk, OsRegCreateKey(root, path, key));
    OsRegKeyHandle holder(key);
    ASSERT_EQ(OsRegOk, OsRegSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())));
}
void PutNumber(OsRegKey root, const std::string& sub, const char* name, uint32_t n) {
    std::string d(4, '\0');
    // Low byte first: 90000 is 0x00015F90 and is stored as 90 5F 01 00.
    for (int i = 0; i < 4; ++i) d[i] = static_cast<char>(n >> (8 * i));
    Put(root, sub, name, OsRegTypeNumber, d);
}
void PutText(OsRegKey root, const std::string& sub, const char* name, const std::string& text) {
    // The terminator counts in the stored size, so "me" takes three bytes.
    Put(root, sub, name, OsRegTypeText, text + '\0');
}

// Asks twice: the first query has no buffer and yields type and size, the second fills data. A
// missing key or value gives false. A text keeps its terminator in data, so expected strings must
// end in '\0' too.
bool Get(OsRegKey root, const std::string& sub, const char* name, uint32_t& type, std::string& data) {
    OsRegKey key = nullptr;
    std::string path = sub.empty() ? Key : std::string(Key) + "\\" + sub;
    if (OsRegOpenKey(root, path, OsRegAccess::Read, key) != OsRegOk) return false;
    OsRegKeyHandle holder(key);
    uint32_t size = 0;
    if (OsRegQueryValue(key, name, &type, nullptr, &size) != OsRegOk) return false;
    data.assign(size, '\0');
    return OsRegQueryValue(key, name, &type, data.data(), &size) == OsRegOk;
}
bool Exists(OsRegKey root, const std::string& sub) {
    OsRegKey key = nullptr;
    std::string path = sub.empty() ? Key : std::string(Key) + "\\" + sub;
    if (OsRegOpenKey(root, path, OsRegAccess::Read, key) != OsRegOk) return false;
    OsRegCloseKey(key);
    return true;
}
// Same byte order as PutNumber, so a stored number can be compared as a plain string.
std::string Number(uint32_t n) {
    std::string d(4, '\0');
    for (int i = 0; i < 4; ++i) d[i] = static_cast<char>(n >> (8 * i));
    return d;
}
}  // namespace

TEST_F(Persistence, FirstStartOnEmptyRegistryLogsInOrderAndWritesEveryDefault) {
    ASSERT_FALSE(Text(228).empty());
    RecordingHooks hooks;
    InitSettings();
    // The whole list is compared, so a missing, additional or swapped message fails the test.
    EXPECT_EQ(Texts({228, 218, 219, 226, 221, 222, 223, 224, 213, 225}), Messages());
    EXPECT_EQ(0, Prefs.AccountCount);
    EXPECT_EQ(60000, Prefs.SleepTime);
    EXPECT_EQ(80, Prefs.ProxyPort);
    EXPECT_EQ(2, Prefs.Connection);
    EXPECT_STREQ("192.168.0.1", Prefs.OfflineIP);

    // HelpURL's expected value is taken from the defaults function, so the table below need not
    // repeat the address.
    Preferences d;
    SetPreferenceDefaults(d);
    struct {
        const char* name;
        uint32_t type;
        std::string data;
    } expected[] = {
        {"AutoStart", OsRegTypeNumber, Number(1)},
        {"StartDisabled", OsRegTypeNumber, Number(0)},
        {"ShowTrayIcon", OsRegTypeNumber, Number(1)},
        {"IsDynDNSDonator", OsRegTypeNumber, Number(0)},
        {"SleepTime", OsRegTypeNumber, Number(60000)},
        {"UseProxy", OsRegTypeNumber, Number(0)},
        {"Connection", OsRegTypeNumber, Number(2)},
        {"Interface", OsRegTypeNumber, Number(0)},
        {"OfflineIP", OsRegTypeText, std::string("192.168.0.1") + '\0'},
        {"ProxyServer", OsRegTypeText, std::string(1, '\0')},
        {"ProxyPort", OsRegTypeNumber, Number(80)},
        {"UseBasicAuthentication", OsRegTypeNumber, Number(0)},
        {"ProxyUser", OsRegTypeText, std::string(1, '\0')},
        {"VersionCheck", OsRegTypeNumber, Number(1)},
        {"FirstCheck", OsRegTypeNumber, Number(1)},
        {"DaysToForcedUpdate", OsRegTypeNumber, Number(30)},
        {"HelpURL", OsRegTypeText, std::string(d.HelpURL) + '\0'},
        {"LastVersion", OsRegTypeText, std::string(1, '\0')},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(Get(OsRegLocalMachine(), "", e.name, type, data));
        EXPECT_EQ(e.type, type);
        EXPECT_EQ(e.data, data);
    }
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Get(OsRegLocalMachine(), "", "ProxyPassword", type, data));
    // Only the type is checked for the proxy password, since its sealed bytes are not known
    // beforehand, unlike the values in the table.
    EXPECT_EQ(OsRegTypeBinary, type);
    ASSERT_TRUE(Get(OsRegLocalMachine(), "Accounts", "Count", type, data));
    EXPECT_EQ(OsRegTypeNumber, type);
    EXPECT_EQ(Number(0), data);
    EXPECT_FALSE(Exists(OsRegLocalMachine(), "Accounts\\0"));
    EXPECT_FALSE(Exists(OsRegCurrentUser(), ""));
    // No account: only the version check is armed, FirstCheck + 1 s.
    EXPECT_EQ(std::vector<std::string>{"arm 3 2000"}, hooks.Events());

    // Second start: nothing new, nothing saved, only the auto-start entry.
    ResetForStart();
    ClearLog();
    hooks.Clear();
    InitSettings();
    // Against the first start, texts 219, 223, 224 and 225 are gone and the others keep their
    // order. The last three belong to a save, as the messages in AutoStartFollowsThePreference
    // show.
    EXPECT_EQ(Texts({228, 218, 226, 221, 222, 213}), Messages());
    EXPECT_EQ(60000, Prefs.SleepTime);
    EXPECT_EQ(1, Prefs.AutoStart);
}

// Accounts present but some preferences missing (an imported or hand-made
// key), with the first pass a second away: that pass's save writes them, so
// the start writes nothing; without a pass coming the start writes them.
TEST_F(Persistence, NewSettingsWithAPassComingAreWrittenByItsSave) {
    for (uint32_t firstCheck : {1u, 3600u}) {
        SCOPED_TRACE(firstCheck);
        ResetForStart();
        // The first round has written every preference by its end. Without this deletion the
        // second round would find SleepTime already stored and prove nothing.
        OsRegDeleteTree(OsRegLocalMachine(), Key);
        PutNumber(OsRegLocalMachine(), "", "FirstCheck", firstCheck);
        PutNumber(OsRegLocalMachine(), "Accounts", "Count", 1);
        PutText(OsRegLocalMachine(), "Accounts\\0", "Server", DomainTable[1].DomainName);
        PutText(OsRegLocalMachine(), "Accounts\\0", "UserName", "alice");
        RecordingHooks hooks;
        InitSettings();
        uint32_t type = 0;
        std::string data;
        bool writtenAtStart = Get(OsRegLocalMachine(), "", "SleepTime", type, data);
        // With FirstCheck 1 the pass is one second away and SleepTime must still be missing after
        // the start. With 3600 it is an hour away, so the start has to write the value itself.
        EXPECT_EQ(firstCheck != 1u, writtenAtStart);
        SaveSettings();  // the pass's
        ASSERT_TRUE(Get(OsRegLocalMachine(), "", "SleepTime", type, data));
        EXPECT_EQ(Number(60000), data);
        ASSERT_TRUE(Get(OsRegLocalMachine(), "Accounts\\0", "Password", type, data));
        EXPECT_EQ(OsRegTypeBinary, type);
    }
}

TEST_F(Persistence, TakeoverOfThePreviousVersionWithTwoAccounts) {
    OsRegKey hkcu = OsRegCurrentUser();
    PutNumber(hkcu, "", "SleepTime", 90000);
    PutText(hkcu, "", "OfflineIP", "10.1.1.1");
    PutNumber(hkcu, "Accounts", "Count", 2);
    for (int i = 0; i < 2; ++i) {
        std::string sub = "Accounts\\" + std::to_string(i);
        // The previous layout holds the domain as a number and the password as plain text. Number
        // 0 is expected to turn into the name of DomainTable[4], which the current layout stores
        // as text.
        PutNumber(hkcu, sub, "Server", 0);
        PutText(hkcu, sub, "HostName", "host" + std::to_string(i));
        PutText(hkcu, sub, "UserName", "user" + std::to_string(i));
        PutText(hkcu, sub, "Password", "plainpw" + std::to_string(i));
        PutNumber(hkcu, sub, "LastIP", 0x0100000A);
    }
    RecordingHooks hooks;
    InitSettings();
    // Text 226 and the two account lines are expected twice, once before and once after text 220,
    // so the list is put together in pieces.
    std::vector<std::string> want = Texts({228, 217, 219, 226});
    want.push_back(AccountText(0));
    want.push_back(AccountText(1));
    want.push_back(Text(220));
    want.push_back(Text(226));
    want.push_back(AccountText(0));
    want.push_back(AccountText(1));
    for (int id : {222, 223, 224, 213, 225}) want.push_back(Text(id));
    EXPECT_EQ(want, Messages());

    EXPECT_EQ(90000, Prefs.SleepTime);
    EXPECT_STREQ("10.1.1.1", Prefs.OfflineIP);
    ASSERT_EQ(2, Prefs.AccountCount);
    for (int i = 0; i < 2; ++i) {
        const Account& a = AccountTable[i];
        EXPECT_STREQ(DomainTable[4].DomainName, a.Server);
        EXPECT_EQ(&DomainTable[4], a.Domain);
        EXPECT_EQ(1, a.Update);
        EXPECT_EQ(("plainpw" + std::to_string(i)), a.Password);
        EXPECT_EQ(0x0100000Au, a.LastIP);
    }
    // Everything is now below HKEY_LOCAL_MACHINE in the current layout.
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Get(OsRegLocalMachine(), "Accounts\\1", "Server", type, data));
    EXPECT_EQ(OsRegTypeText, type);
    EXPECT_EQ(std::string(DomainTable[4].DomainName) + '\0', data);
    ASSERT_TRUE(Get(OsRegLocalMachine(), "Accounts\\1", "Password", type, data));
    EXPECT_EQ(OsRegTypeBinary, type);
    EXPECT_EQ(std::string::npos, data.find("plainpw"));
    EXPECT_EQ((std::vector<std::string>{"arm 1 1000", "arm 3 2000"}), hooks.Events());

    // The next start reads the current layout only.
    ResetForStart();
    ClearLog();
    InitSettings();
    // The second message tells which layout was read: 217 stood here during the takeover, 218
    // stands here once the current layout is in use.
    EXPECT_EQ(Text(218), Messages().at(1));
    EXPECT_STREQ("plainpw1", AccountTable[1].Password);
    EXPECT_EQ(&DomainTable[4], AccountTable[1].Domain);
}

TEST_F(Persistence, PreviousVersionWithoutAccountsAndWithAnUnknownDomainNumber) {
    OsRegKey hkcu = OsRegCurrentUser();
    PutNumber(hkcu, "Accounts", "Count", 0);
    InitSettings();
    std::vector<std::string> m = Messages();
    // Needed before the slice below, which would otherwise run past the end of a shorter list.
    ASSERT_GE(m.size(), 7u);
    // Skips the first four messages. Without accounts no account line comes between 220 and the
    // second 226, and 222 follows at once.
    std::vector<std::string> tail(m.begin() + 4, m.begin() + 7);
    EXPECT_EQ(Texts({220, 226, 222}), tail);

    // A domain number the previous list never had leaves Server empty.
    ResetForStart();
    // The start above has written the current layout, and a load would prefer it. Removing it
    // makes the next load take over the previous version's values again, which are still below the
    // current user's key.
    OsRegDeleteTree(OsRegLocalMachine(), "Software\\Quillon Inc");
    PutNumber(hkcu, "Accounts", "Count", 2);
    PutNumber(hkcu, "Accounts\\0", "Server", 3);
    PutNumber(hkcu, "Accounts\\1", "Server", 0);
    LoadSettings();
    ASSERT_EQ(2, Prefs.AccountCount);
    EXPECT_STREQ("", AccountTable[0].Server);
    EXPECT_EQ(nullptr, AccountTable[0].Domain);
    EXPECT_EQ(0, AccountTable[0].Update);
    EXPECT_EQ(&DomainTable[4], AccountTable[1].Domain);
}

TEST_F(Persistence, DomainsResolveByExactNameOnly) {
    std::string exact = DomainTable[2].DomainName;
    std::string upper = exact;
    // 'a' (97) becomes 'A' (65), while digits and dots stay, so the two names differ in case only.
    // The name in DomainTable[2] therefore needs at least one lower-case letter.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    OsRegKey hklm = OsRegLocalMachine();
    PutNumber(hklm, "Accounts", "Count", 3);
    PutText(hklm, "Accounts\\0", "Server", exact);
    PutText(hklm, "Accounts\\1", "Server", upper);
    PutText(hklm, "Accounts\\2", "Server", "nowhere.example");
    BindPreferences(PreferenceStore);
    // Set to something other than zero beforehand, so that the zero checked below can only come
    // from the load.
    AccountTable[0].RetryDelay = 5000;
    LoadSettings();
    ASSERT_EQ(3, Prefs.AccountCount);
    EXPECT_EQ(&DomainTable[2], AccountTable[0].Domain);
    EXPECT_EQ(1, AccountTable[0].Update);
    EXPECT_EQ(0u, AccountTable[0].RetryDelay);
    for (int i : {1, 2}) {
        EXPECT_EQ(nullptr, AccountTable[i].Domain);
        EXPECT_EQ(0, AccountTable[i].Update);
    }
}

// A count of 40 is cut to the table's size. Index 31 is the last slot and must be filled, while
// the values stored for index 32 have no slot. Ten bindings per account make 320 for 32 accounts,
// which shows that nothing was bound past the end.
TEST_F(Persistence, StoredCountAboveTheTableLoadsThirtyTwoAccounts) {
    OsRegKey hklm = OsRegLocalMachine();
    PutNumber(hklm, "Accounts", "Count", 40);
    PutText(hklm, "Accounts\\31", "HostName", "last");
    PutText(hklm, "Accounts\\32", "HostName", "beyond");
    BindPreferences(PreferenceStore);
    LoadSettings();
    EXPECT_EQ(MaxAccounts, Prefs.AccountCount);
    EXPECT_STREQ("last", AccountTable[31].HostName);
    EXPECT_EQ(static_cast<size_t>(10 * MaxAccounts), AccountStore.Bindings().size());
}

TEST_F(Persistence, SealedPasswordsRoundTripAndSaveKeepsTheLayout) {
    BindPreferences(PreferenceStore);
    LoadSettings();
    Prefs.AccountCount = 1;
    SetAccountDefaults(AccountTable[0]);
    std::strcpy(AccountTable[0].Server, DomainTable[1].DomainName);
    std::strcpy(AccountTable[0].HostName, "myhost");
    std::strcpy(AccountTable[0].UserName, "me");
    std::strcpy(AccountTable[0].Password, "Tr0ub4dor&3-sealed");
    std::strcpy(Prefs.ProxyPassword, "proxy-secret-77");
    AccountTable[0].LastIP = 0x0100000A;
    // The count was raised by hand, so the account bindings have to be built for it before the
    // save can write account 0.
    BindAccounts(AccountStore, true);
    SaveSettings();

    ResetForStart();
    BindPreferences(PreferenceStore);
    // False means that no value was missing. The test with values of the wrong type shows the
    // opposite result.
    EXPECT_FALSE(LoadSettings());
    EXPECT_STREQ("Tr0ub4dor&3-sealed", AccountTable[0].Password);
    EXPECT_STREQ("proxy-secret-77", Prefs.ProxyPassword);
    EXPECT_EQ(&DomainTable[1], AccountTable[0].Domain);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Get(OsRegLocalMachine(), "Accounts\\0", "Password", type, data));
    EXPECT_EQ(OsRegTypeBinary, type);
    EXPECT_EQ(std::string::npos, data.find("Tr0ub4dor"));
    ASSERT_TRUE(Get(OsRegLocalMachine(), "Accounts\\0", "LastIP", type, data));
    EXPECT_EQ(Number(0x0100000A), data);

    // Values that no longer unseal (a replaced machine key, damaged data) give
    // the default, empty, and are named in one alert, not one per load.
    Put(OsRegLocalMachine(), "Accounts\\0", "Password", OsRegTypeBinary, std::string(80, '\x22'));
    Put(OsRegLocalMachine(), "", "ProxyPassword", OsRegTypeBinary, std::string(80, '\x11'));
    auto alerts = [&] {
        std::vector<std::string> found;
        for (const std::string& m : Messages())
            if (m.find("can no longer be unsealed") != std::string::npos) found.push_back(m);
        return found;
    };
    // ResetForStart runs in both rounds, yet only one alert is expected, so the note of what has
    // been told must outlast that reset. UserName still loads, which shows that an unreadable
    // password does not stop the values beside it.
    for (int load = 0; load < 2; ++load) {
        ResetForStart();
        BindPreferences(PreferenceStore);
        LoadSettings();
        EXPECT_STREQ("", AccountTable[0].Password);
        EXPECT_STREQ("", Prefs.ProxyPassword);
        EXPECT_STREQ("me", AccountTable[0].UserName);
    }
    EXPECT_EQ(alerts(), (std::vector<std::string>{
                            "*** Stored passwords that can no longer be unsealed (the machine key may have been "
                            "replaced) are empty until entered again: ProxyPassword, Accounts\\0 (myhost)"}));
}

// FirstCheck counts in seconds: 5 arms timer 1 at 5000 ms and timer 3 one second later, at 6000
// ms. The two accounts have nothing stored but their count, and that is enough for timer 1.
TEST_F(Persistence, StartTimersFollowFirstCheckAccountsAndDisabled) {
    OsRegKey hklm = OsRegLocalMachine();
    PutNumber(hklm, "", "FirstCheck", 5);
    PutNumber(hklm, "Accounts", "Count", 2);
    {
        RecordingHooks hooks;
        InitSettings();
        EXPECT_EQ((std::vector<std::string>{"arm 1 5000", "arm 3 6000"}), hooks.Events());
    }
    ResetForStart();
    // Has to follow ResetForStart, which sets it back to 0. The stored settings are the same as
    // before, so only this flag can keep both timers from being armed.
    Disabled = 1;
    RecordingHooks hooks;
    InitSettings();
    EXPECT_TRUE(hooks.Events().empty());
}

TEST_F(Persistence, ServersOverridesMoveTheHostsAtLoad) {
    OsRegKey hklm = OsRegLocalMachine();
    PutText(hklm, "Servers", "MakerUpdateHost", "127.0.0.1:8181");
    PutText(hklm, "Servers", "MakerWebHost", "localhost");
    // A space and a line break cannot be part of a host name, so this override must be ignored and
    // the role keeps its host.
    PutText(hklm, "Servers", "IpCheckHost", "bad host\r\nX: y");
    // Read before the start, while no override has been applied, to have the unchanged host for
    // the comparison below.
    std::string ipCheck = EndpointHost(EndpointRole::IpCheck);
    InitSettings();
    EXPECT_STREQ("127.0.0.1", EndpointHost(EndpointRole::MakerUpdate));
    EXPECT_EQ(8181, EndpointPortOverride(EndpointRole::MakerUpdate));
    // The port after the colon must reach the update table as well as the endpoint, otherwise the
    // two would disagree about where to connect.
    EXPECT_EQ(8181, UpdateSystems[0].ServerPort);
    EXPECT_STREQ("localhost", EndpointHost(EndpointRole::MakerWeb));
    EXPECT_EQ(ipCheck, EndpointHost(EndpointRole::IpCheck));
    // No HelpURL is stored here, so the value is the default, and it must be formed with the
    // overridden web host.
    EXPECT_STREQ("http://localhost/support/skyvane/", Prefs.HelpURL);
}

TEST_F(Persistence, AutoStartFollowsThePreference) {
    const char run[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    InitSettings();
    OsRegKey key = nullptr;
    ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegCurrentUser(), run, OsRegAccess::Read, key));
    // Keeps the key open for the whole test, so the same handle sees the entry first present and
    // then removed by the save.
    OsRegKeyHandle holder(key);
    char buf[600] = {};
    uint32_t size = sizeof buf, type = 0;
    ASSERT_EQ(OsRegOk, OsRegQueryValue(key, "Skyvane", &type, buf, &size));
    EXPECT_EQ(OsRegTypeText, type);
    EXPECT_EQ("\"" + OsModulePath() + "\"", std::string(buf));

    ClearLog();
    Prefs.AutoStart = 0;
    SaveSettings();
    // The query above has put the entry's length in here, so the full buffer size must be restored
    // before the next call.
    size = sizeof buf;
    EXPECT_EQ(OsRegNotFound, OsRegQueryValue(key, "Skyvane", &type, buf, &size));
    // Text 214 takes the place that 213 has in a save with AutoStart on.
    EXPECT_EQ(Texts({223, 224, 214, 225}), Messages());
    // Off again with no value there: still reported as disabled.
    ClearLog();
    SaveSettings();
    EXPECT_EQ(Text(214), Messages().at(2));
}

TEST_F(Persistence, SavesOnAPassThreadWhileTheWindowRebindsTheAccounts) {
    BindPreferences(PreferenceStore);
    LoadSettings();
    VerboseLogging = false;
    std::atomic<bool> stop{false};
    std::thread pass([&] {
        for (int i = 0; i < 100; ++i) SaveSettings();
        stop = true;
    });
    int rounds = 0;
    while (!stop) {
        // The lock covers the new count, the records and the rebinding together. Released in
        // between, it would let a save on the other thread meet a count that does not match the
        // bindings.
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // Runs through 0, 1, 2, 3 and back to 0, so the table both grows and shrinks while saves
        // are going on.
        Prefs.AccountCount = rounds++ % 4;
        for (int i = 0; i < Prefs.AccountCount; ++i) {
            SetAccountDefaults(AccountTable[i]);
            std::snprintf(AccountTable[i].HostName, sizeof AccountTable[i].HostName, "h%d", rounds);
        }
        BindAccounts(AccountStore, true);
    }
    pass.join();
    // The loop may have changed the table after the thread's last save. This one, made after the
    // join, brings the registry to the final count.
    SaveSettings();
    // The registry holds one consistent state: the count and that many accounts.
    int count = Prefs.AccountCount;
    ResetForStart();
    BindPreferences(PreferenceStore);
    EXPECT_FALSE(LoadSettings());
    EXPECT_EQ(count, Prefs.AccountCount);
    EXPECT_EQ(static_cast<size_t>(10 * count), AccountStore.Bindings().size());
}

namespace {
// Counts lines, not occurrences: a line that holds the part twice adds one.
int Mentions(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

// A smaller table takes the subkeys of the accounts that are gone with it
// (the credentials in them); subkeys not named like ours stay.
TEST_F(Persistence, ASaveOfASmallerTableRemovesTheSubkeysPastTheCount) {
    BindPreferences(PreferenceStore);
    LoadSettings();
    Prefs.AccountCount = 3;
    for (int i = 0; i < 3; ++i) {
        SetAccountDefaults(AccountTable[i]);
        std::snprintf(AccountTable[i].UserName, sizeof AccountTable[i].UserName, "user%d", i);
        std::strcpy(AccountTable[i].Password, "secret");
    }
    BindAccounts(AccountStore, true);
    SaveSettings();
    OsRegKey hklm = OsRegLocalMachine();
    // Shows that the save really created the third subkey, since its absence later would otherwise
    // prove nothing.
    ASSERT_TRUE(Exists(hklm, "Accounts\\2"));
    PutText(hklm, "Accounts\\notes", "HostName", "someone else's");
    // Read as a number this would be index 1, which the next save drops. The name is not the "1"
    // that a save writes, so the subkey must stay.
    PutText(hklm, "Accounts\\01", "HostName", "not an index of ours");

    Prefs.AccountCount = 1;
    BindAccounts(AccountStore, true);
    SaveSettings();
    EXPECT_TRUE(Exists(hklm, "Accounts\\0"));
    EXPECT_FALSE(Exists(hklm, "Accounts\\1"));
    EXPECT_FALSE(Exists(hklm, "Accounts\\2"));
    EXPECT_TRUE(Exists(hklm, "Accounts\\notes"));
    EXPECT_TRUE(Exists(hklm, "Accounts\\01"));
    // With no account left even index 0 goes, but the Accounts key itself stays, as the count is
    // stored in it.
    Prefs.AccountCount = 0;
    BindAccounts(AccountStore, true);
    SaveSettings();
    EXPECT_FALSE(Exists(hklm, "Accounts\\0"));
    EXPECT_TRUE(Exists(hklm, "Accounts"));
}

// Odd stored values: a count outside the table is read as the nearer end and
// told once; a value whose type cannot hold it is read as missing and told.
TEST_F(Persistence, AnOddCountOrAValueOfTheWrongTypeIsReadAsMissingOrTheNearerEnd) {
    OsRegKey hklm = OsRegLocalMachine();
    // Stored is the unsigned number put in the registry, Read the count expected in Prefs. As
    // signed numbers 0xFFFFFFFF is -1 and 0x80000000 the lowest value, so both become 0. 33 and
    // 0x7FFFFFFF lie above the table and become MaxAccounts, and 5 fits.
    struct Case {
        uint32_t Stored;
        int32_t Read;
    } counts[] = {{0xFFFFFFFFu, 0}, {0x80000000u, 0}, {33, MaxAccounts}, {0x7FFFFFFFu, MaxAccounts}, {5, 5}};
    for (const Case& c : counts) {
        SCOPED_TRACE(c.Stored);
        ResetForStart();
        ClearLog();
        PutNumber(hklm, "Accounts", "Count", c.Stored);
        BindPreferences(PreferenceStore);
        LoadSettings();
        EXPECT_EQ(c.Read, Prefs.AccountCount);
        EXPECT_EQ(static_cast<size_t>(10 * c.Read), AccountStore.Bindings().size());
        // A second load of the same odd count, so that the single message expected below also
        // shows that it is not repeated.
        LoadSettings();
        int told = Mentions(Messages(), "Accounts\\Count");
        // The cast makes the comparison signed: 0xFFFFFFFF is -1, differs from 0 and needs one
        // message, while 5 equals 5 and needs none.
        EXPECT_EQ(c.Read == static_cast<int32_t>(c.Stored) ? 0 : 1, told);
    }

    // Written from outside while the program runs: the next save and reload.
    ResetForStart();
    PutNumber(hklm, "Accounts", "Count", 1);
    BindPreferences(PreferenceStore);
    LoadSettings();
    PutNumber(hklm, "Accounts", "Count", 0xFFFFFFFEu);
    // A save also takes in a count changed from outside: memory held 1, the registry now says -2,
    // and afterwards the count is 0.
    SaveSettings();
    EXPECT_EQ(0, Prefs.AccountCount);
    PutNumber(hklm, "Accounts", "Count", 0xFFFFFFF0u);
    LoadSettings();
    EXPECT_EQ(0, Prefs.AccountCount);

    ResetForStart();
    ClearLog();
    PutNumber(hklm, "Accounts", "Count", 1);
    // The text reads "7", but it must not be converted: the default is expected, as if nothing
    // were stored.
    PutText(hklm, "", "FirstCheck", "7");
    PutNumber(hklm, "Accounts\\0", "HostName", 7);
    PutText(hklm, "Accounts\\0", "UserName", "kept");
    BindPreferences(PreferenceStore);
    EXPECT_TRUE(LoadSettings()) << "a value of the wrong type is a missing one";
    Preferences defaults;
    SetPreferenceDefaults(defaults);
    EXPECT_EQ(defaults.FirstCheck, Prefs.FirstCheck);
    EXPECT_STREQ("", AccountTable[0].HostName);
    EXPECT_STREQ("kept", AccountTable[0].UserName);
    std::vector<std::string> lines = Messages();
    // The type in the message is the stored one: 1 for the text put under FirstCheck, 4 for the
    // number put under HostName.
    EXPECT_EQ(1, Mentions(lines, "FirstCheck has type 1"));
    EXPECT_EQ(1, Mentions(lines, "Accounts\\0\\HostName has type 4"));
}
}  // namespace
