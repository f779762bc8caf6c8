// Loading and saving the preferences and accounts in the registry, the
// takeover of the previous version's settings, and the start sequence.
#include "settings/settings_persistence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/pass_state.h"
#include "core/product.h"
#include "core/update_tables.h"
#include "os/registry.h"
#include "os/seal.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "settings/auto_start.h"
#include "settings/outside_edits.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_check.h"

namespace {
const char* const Company = ProductCompany;
const char* const Product = ProductName;
// The previous version's single domain, number 0.
constexpr int PreviousDomainRow = 4;

void Log(int id) { LogEvent(LogVerbose, LoadText(id).c_str()); }

void LogWithSubKey(int id, const std::string& subKey) {
    std::string text = LoadText(id);
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, subKey);
    LogEvent(LogVerbose, text.c_str());
}

// Hosts from the Servers subkey of the product key; a value that is absent
// or unusable leaves its role as it is.
void ApplyServerOverrides() {
    static const struct {
        const char* Name;
        EndpointRole Role;
    } Roles[] = {{"MakerUpdateHost", EndpointRole::MakerUpdate},
                 {"MakerWebHost", EndpointRole::MakerWeb},
                 {"DslReportsHost", EndpointRole::DslReports},
                 {"IpCheckHost", EndpointRole::IpCheck}};
    OsRegKeyHandle key = PreferenceStore.OpenKey("Servers");
    if (!key) return;
    for (const auto& role : Roles) {
        char buf[300] = {};
        uint32_t size = sizeof buf - 1;
        uint32_t type = 0;
        if (OsRegQueryValue(key.Get(), role.Name, &type, buf, &size) != OsRegOk || type != OsRegTypeText) continue;
        std::string value(buf, strnlen(buf, size));
        std::string current = EndpointHost(role.Role);
        if (int32_t port = EndpointPortOverride(role.Role)) current += ":" + std::to_string(port);
        if (EndpointHttps(role.Role)) current = "https://" + current;
        // The tables only change when the setting did, so a reload never
        // moves a host under a running pass.
        if (value != current) SetEndpoint(role.Role, value.c_str());
    }
}

// Sealed passwords that a load could not open (the machine key was replaced,
// the data damaged) load as empty; the user is told once which ones, so that
// they can be entered again.
void ReportUnsealedPasswords(const RegistryStore& preferences, const RegistryStore& accounts) {
    static std::string reported;
    std::string names;
    for (const RegistryStore* store : {&preferences, &accounts}) {
        for (const BoundValue& b : store->Bindings()) {
            if (b.Kind != ValueKind::ProtectedText || *static_cast<const char*>(b.Target) != '\0') continue;
            OsRegKeyHandle key = store->OpenKey(b.SubKey.c_str());
            uint32_t type = 0, size = 0;
            if (!key || OsRegQueryValue(key.Get(), b.ValueName, &type, nullptr, &size) != OsRegOk ||
                type != OsRegTypeBinary || size == 0)
                continue;
            std::string data(size, '\0'), plain;
            if (OsRegQueryValue(key.Get(), b.ValueName, &type, data.data(), &size) != OsRegOk) continue;
            data.resize(size);
            if (OsUnseal(data, plain)) continue;
            std::string name = b.SubKey.empty() ? b.ValueName : b.SubKey;
            // An account is named with its host, which the user recognises.
            const char* prefix = "Accounts\\";
            if (b.SubKey.rfind(prefix, 0) == 0) {
                int index = std::atoi(b.SubKey.c_str() + std::strlen(prefix));
                if (index >= 0 && index < MaxAccounts && AccountTable[index].HostName[0])
                    name += std::string(" (") + AccountTable[index].HostName + ")";
            }
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    if (names == reported) return;
    reported = names;
    if (names.empty()) return;
    std::string message = "Stored passwords that can no longer be unsealed (the machine key may have been replaced) "
                          "are empty until entered again: " + names;
    LogEvent(LogAlert, message.c_str());
}

// The records hold what the registry stores (as last loaded or saved).
bool g_heldAsStored = false;
// The last load took the previous version's settings.
bool g_tookOver = false;
// OsSealKeyGeneration as the sealed passwords were last loaded or saved.
int64_t g_sealGeneration = -1;
// The load of the start sequence, whose problems the settings check tells.
bool g_startLoad = false;

// Step 6 of the load: every account in use finds its domain row by exact name.
void ResolveDomains() {
    for (int i = 0; i < Prefs.AccountCount && i < MaxAccounts; ++i) {
        Account& a = AccountTable[i];
        a.Domain = nullptr;
        for (const DomainEntry* d = DomainTable; d->DomainName; ++d) {
            if (std::strcmp(d->DomainName, a.Server) == 0) {
                a.Domain = d;
                break;
            }
        }
        if (!a.Domain) a.Update = 0;
        a.RetryDelay = 0;
    }
}

// The records as stored while a window edits them (see BeginSettingsEdit).
bool g_accountsEdit = false;
Account g_storedAccounts[MaxAccounts];
int32_t g_storedCount = 0;
bool g_preferencesEdit = false;
Preferences g_storedPreferences;

template <typename T>
void Forget(T& record) {
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) p[i] = 0;
}

bool SameField(const char* a, const char* b, size_t width) { return std::strncmp(a, b, width) == 0; }

// The fields the update request is made from.
bool SameStoredConfiguration(const Account& a, const Account& b) {
    return a.Domain == b.Domain && SameField(a.Server, b.Server, sizeof a.Server) &&
           SameField(a.HostName, b.HostName, sizeof a.HostName) &&
           SameField(a.UserName, b.UserName, sizeof a.UserName) &&
           SameField(a.Password, b.Password, sizeof a.Password) &&
           SameField(a.MailExtender, b.MailExtender, sizeof a.MailExtender) && a.Wildcards == b.Wildcards &&
           a.BackupMX == b.BackupMX;
}

// For one load or save, what is stored stands where the windows' edits are;
// afterwards the edits are back. The stored account count goes with the
// accounts, the rest of the preferences with the preferences.
class StoredInPlace {
public:
    StoredInPlace() { Swap(); }
    ~StoredInPlace() { Swap(); }
    StoredInPlace(const StoredInPlace&) = delete;
    StoredInPlace& operator=(const StoredInPlace&) = delete;

private:
    void Swap() {
        if (g_preferencesEdit) {
            std::swap(Prefs, g_storedPreferences);
            std::swap(Prefs.AccountCount, g_storedPreferences.AccountCount);
        }
        if (g_accountsEdit) {
            std::swap_ranges(AccountTable, AccountTable + MaxAccounts, g_storedAccounts);
            std::swap(Prefs.AccountCount, g_storedCount);
            BindAccounts(AccountStore, true);
        }
    }
};

// After a save, the subkeys of accounts that are gone, their credentials
// with them: "Accounts\" and a decimal index at or past the count, once the
// stored count says so. Other names there are not ours.
void RemoveAccountsPastCount() {
    if (PreferenceStore.SaveBlocked() || AccountStore.SaveBlocked()) return;
    OsRegKeyHandle accounts = PreferenceStore.CreateKey("Accounts");
    if (!accounts) return;
    unsigned char bytes[4] = {};
    uint32_t size = sizeof bytes, type = 0;
    if (OsRegQueryValue(accounts.Get(), "Count", &type, bytes, &size) != OsRegOk || type != OsRegTypeNumber ||
        size != sizeof bytes)
        return;
    int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (stored != Prefs.AccountCount) return;
    int64_t count = stored < 0 ? 0 : stored;
    std::vector<std::string> names;
    if (OsRegListSubKeys(accounts.Get(), names) != OsRegOk) return;
    for (const std::string& name : names) {
        if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) continue;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::stoll(name) >= count) OsRegDeleteTree(accounts.Get(), name);
    }
}
}  // namespace

RegistryStore PreferenceStore(OsRegLocalMachine(), Company, Product);
RegistryStore AccountStore(OsRegLocalMachine(), Company, Product);

// A stored account count outside the table is read as the nearer end; the
// user is told once for each such value.
void KeepAccountCountInTable() {
    static int64_t told = 0;  // the last count told about; 0 is never outside
    int32_t count = Prefs.AccountCount;
    if (count >= 0 && count <= MaxAccounts) return;
    int32_t kept = count < 0 ? 0 : MaxAccounts;
    Prefs.AccountCount = kept;
    if (told == count) return;
    told = count;
    // The start's check of the stored settings tells it then.
    if (g_startLoad) return;
    std::string message = "The stored number of accounts (Accounts\\Count) is " + std::to_string(count) +
                          ", outside 0 to " + std::to_string(MaxAccounts) + "; it is read as " + std::to_string(kept) +
                          ".";
    LogEvent(LogAlert, message.c_str());
}

void BindPreferences(RegistryStore& store) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    Preferences d;
    SetPreferenceDefaults(d);
    Preferences& p = Prefs;
    store.BindNumber("AutoStart", &p.AutoStart, d.AutoStart);
    store.BindNumber("StartDisabled", &p.StartDisabled, d.StartDisabled);
    store.BindNumber("ShowTrayIcon", &p.ShowTrayIcon, d.ShowTrayIcon);
    store.BindNumber("IsDynDNSDonator", &p.IsDynDNSDonator, d.IsDynDNSDonator);
    store.BindNumber("SleepTime", &p.SleepTime, d.SleepTime);
    store.BindNumber("UseProxy", &p.UseProxy, d.UseProxy);
    store.BindNumber("Connection", &p.Connection, d.Connection);
    store.BindNumber("Interface", &p.Interface, d.Interface);
    store.BindText("OfflineIP", p.OfflineIP, sizeof p.OfflineIP, d.OfflineIP);
    store.BindText("ProxyServer", p.ProxyServer, sizeof p.ProxyServer, d.ProxyServer);
    store.BindNumber("ProxyPort", &p.ProxyPort, d.ProxyPort);
    store.BindNumber("UseBasicAuthentication", &p.UseBasicAuthentication, d.UseBasicAuthentication);
    store.BindText("ProxyUser", p.ProxyUser, sizeof p.ProxyUser, d.ProxyUser);
    store.BindProtectedText("ProxyPassword", p.ProxyPassword, sizeof p.ProxyPassword, d.ProxyPassword);
    store.BindNumber("VersionCheck", &p.VersionCheck, d.VersionCheck);
    store.BindNumber("FirstCheck", &p.FirstCheck, d.FirstCheck);
    store.BindNumber("DaysToForcedUpdate", &p.DaysToForcedUpdate, d.DaysToForcedUpdate);
    store.BindText("HelpURL", p.HelpURL, sizeof p.HelpURL, d.HelpURL);
    store.BindNumber("Accounts", "Count", &p.AccountCount, 0);
    store.BindText("LastVersion", p.LastVersion, sizeof p.LastVersion, d.LastVersion);
    store.BindNumber("UseHttps", &p.UseHttps, d.UseHttps);
}

void BindAccounts(RegistryStore& store, bool currentLayout) {
    // Held across the rebuild so that no save walks a half-built list.
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    store.Clear();
    Log(226);
    int count = Prefs.AccountCount < 0 ? 0 : (Prefs.AccountCount < MaxAccounts ? Prefs.AccountCount : MaxAccounts);
    store.Reserve(static_cast<size_t>(count) * 10);  // the ten values bound below
    for (int i = 0; i < count; ++i) {
        Account& a = AccountTable[i];
        std::string sub = "Accounts\\" + std::to_string(i);
        const char* s = sub.c_str();
        LogWithSubKey(227, sub);
        store.BindNumber(s, "Update", &a.Update, 1);
        if (currentLayout) {
            store.BindText(s, "Server", a.Server, sizeof a.Server, "");
        } else {
            store.BindNumber(s, "Server", &a.DomainIndex, 0);
        }
        store.BindText(s, "HostName", a.HostName, sizeof a.HostName, "");
        store.BindText(s, "UserName", a.UserName, sizeof a.UserName, "");
        store.BindProtectedText(s, "Password", a.Password, sizeof a.Password, "");
        store.BindNumber(s, "Wildcards", &a.Wildcards, 0);
        store.BindText(s, "MailExtender", a.MailExtender, sizeof a.MailExtender, "");
        store.BindNumber(s, "BackupMX", &a.BackupMX, 0);
        store.BindNumber(s, "LastIP", &a.LastIP, 0u);
        store.BindNumber(s, "LastUpdate", &a.LastUpdate, 0);
    }
}

bool LoadSettings() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    StoredInPlace stored;
    g_heldAsStored = false;
    g_tookOver = false;
    g_sealGeneration = OsSealKeyGeneration();
    // One batch: each hive is read once for the whole load.
    OsRegBatch batch;
    ApplyServerOverrides();

    RegistryStore previous(Company, Product);
    int loaded;
    const RegistryStore* preferencesFrom = &PreferenceStore;
    if (previous.KeyExists() && !PreferenceStore.KeyExists()) {
        preferencesFrom = &previous;
        g_tookOver = true;
        Log(217);
        BindPreferences(previous);
        loaded = previous.Load();
    } else {
        Log(218);
        loaded = PreferenceStore.Load();
    }
    bool newSettings = loaded == 1;
    if (newSettings) Log(219);
    // The table has room for MaxAccounts; a count outside it loads as the nearer end.
    KeepAccountCountInTable();

    RegistryStore previousAccounts(Company, Product);
    BindAccounts(AccountStore, true);
    if (previousAccounts.KeyExists() && !AccountStore.KeyExists()) {
        g_tookOver = true;
        Log(220);
        BindAccounts(previousAccounts, false);
        previousAccounts.Load();
        ReportUnsealedPasswords(*preferencesFrom, previousAccounts);
        if (Prefs.AccountCount <= 0) {
            RememberStoredSettings();
            Log(222);
            return newSettings;
        }
        for (int i = 0; i < Prefs.AccountCount; ++i) {
            Account& a = AccountTable[i];
            // The previous list had only entry 0; any other number names no
            // domain and leaves Server empty.
            const char* name = a.DomainIndex == 0 ? DomainTable[PreviousDomainRow].DomainName : "";
            std::strncpy(a.Server, name, sizeof a.Server - 1);
            a.Server[sizeof a.Server - 1] = '\0';
        }
    } else {
        Log(221);
        int accountsLoaded = AccountStore.Load();
        ReportUnsealedPasswords(*preferencesFrom, AccountStore);
        // Every value came from the current key: a save before anything
        // changes has nothing to write.
        g_heldAsStored = loaded == 0 && accountsLoaded == 0 && preferencesFrom == &PreferenceStore;
    }

    // As read, before the domain rule changes Update.
    RememberStoredSettings();
    ResolveDomains();
    Log(222);
    return newSettings;
}

namespace {
bool g_unsaved = false;  // the last save could not write; under RecordsLock()
}  // namespace


void SaveSettings() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    int32_t written;
    StoredInPlace stored;
    // While a window edits the records they are not what a save writes, so
    // only a save outside an edit session can tell that nothing changed. A
    // machine key changed since means the sealed passwords must be written
    // anew (they would not open at the next start).
    if (g_heldAsStored && !SettingsEditOpen() && StoredSettingsUnchanged() &&
        OsSealKeyGeneration() == g_sealGeneration) {
        // Nothing of the program's to write, and outside edits are taken by
        // a reload: the hive is neither read nor written.
        Log(223);
        Log(224);
        SetAutoStart(Prefs.AutoStart);
        Log(225);
        return;
    }
    int64_t sealGeneration = OsSealKeyGeneration();
    {
        OsRegBatch batch;
        // The merge reads under the lock the writes take, so that no other
        // writer comes between the read and the save.
        OsRegHoldForWrite(OsRegLocalMachine());
        TakeOutsideEdits();
        Log(223);
        PreferenceStore.Save();
        Log(224);
        AccountStore.Save();
        RemoveAccountsPastCount();
        SetAutoStart(Prefs.AutoStart);
        Log(225);
        written = batch.End();
    }
    // What could not be stored stays the program's own: the next merge must
    // not take the older stored values for outside edits.
    g_unsaved = written != OsRegOk;
    if (g_unsaved) return;
    RememberStoredSettings();
    // The batch has written the hive now (unless an outer one still holds it).
    NoteStoredVersion();
    g_heldAsStored = true;
    g_sealGeneration = sealGeneration;
}

bool SettingsUnsaved() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return g_unsaved;
}

void ReloadSettings() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    if (!g_unsaved) {
        LoadSettings();
        return;
    }
    // A load would throw away what no save could store yet (a pass's
    // outcome): take the outside edits in as a save does, and try again.
    ApplyServerOverrides();
    SaveSettings();
}

void BeginSettingsEdit(EditSession session) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    if (session == EditSession::Accounts) {
        if (g_accountsEdit) return;
        g_accountsEdit = true;
        std::copy(AccountTable, AccountTable + MaxAccounts, g_storedAccounts);
        g_storedCount = Prefs.AccountCount;
    } else {
        if (g_preferencesEdit) return;
        g_preferencesEdit = true;
        g_storedPreferences = Prefs;
    }
}

void EndSettingsEdit(EditSession session, bool keepEdits) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    if (session == EditSession::Accounts) {
        if (!g_accountsEdit) return;
        g_accountsEdit = false;
        if (!keepEdits) {
            std::copy(g_storedAccounts, g_storedAccounts + MaxAccounts, AccountTable);
            Prefs.AccountCount = g_storedCount;
            BindAccounts(AccountStore, true);
        }
        for (Account& a : g_storedAccounts) Forget(a);
    } else {
        if (!g_preferencesEdit) return;
        g_preferencesEdit = false;
        if (!keepEdits) {
            int32_t count = Prefs.AccountCount;
            Prefs = g_storedPreferences;
            Prefs.AccountCount = count;
        }
        Forget(g_storedPreferences);
    }
}

void KeepSettingsEdits(EditSession session) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    if (session == EditSession::Accounts && g_accountsEdit) {
        std::copy(AccountTable, AccountTable + MaxAccounts, g_storedAccounts);
        g_storedCount = Prefs.AccountCount;
    } else if (session == EditSession::Preferences && g_preferencesEdit) {
        g_storedPreferences = Prefs;
    }
}

bool SettingsEditOpen() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return g_accountsEdit || g_preferencesEdit;
}

Account* StoredAccountLike(const Account& configuration) {
    if (!g_accountsEdit) return nullptr;
    int count = g_storedCount < 0 ? 0 : (g_storedCount > MaxAccounts ? MaxAccounts : g_storedCount);
    for (int i = 0; i < count; ++i)
        if (SameStoredConfiguration(g_storedAccounts[i], configuration)) return &g_storedAccounts[i];
    return nullptr;
}

Preferences* StoredPreferences() { return g_preferencesEdit ? &g_storedPreferences : nullptr; }

void InitSettings() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    {
        OsRegBatch batch;
        // Before the bindings, so that defaults built from a host see the override.
        ApplyServerOverrides();
        Log(228);
        BindPreferences(PreferenceStore);
        g_startLoad = true;
        TellWrongTypes(false);
        bool fresh = LoadSettings();
        TellWrongTypes(true);
        g_startLoad = false;
        NoteSettingsProblemsAtStart();
        // When the first pass follows within a second, its save writes the
        // new settings with its outcome: one replacement of the hive instead
        // of two, and what is not yet written is only defaults.
        bool passSoon = Prefs.AccountCount > 0 && !Disabled && Prefs.FirstCheck <= 1 && !g_tookOver;
        if (fresh && !passSoon) {
            SaveSettings();
        } else {
            SetAutoStart(Prefs.AutoStart);
        }
    }
    NoteStoredVersion();
    if (Prefs.AccountCount != 0 && !Disabled)
        ArmTimer(IDT_UPDATE, static_cast<uint32_t>(Prefs.FirstCheck) * 1000u);
    if (Prefs.VersionCheck && !Disabled)
        ArmTimer(IDT_VERSION, static_cast<uint32_t>(Prefs.FirstCheck) * 1000u + 1000u);
}
