// Loading and saving the preferences and accounts in the registry, the
// takeover of the previous version's settings, and the start sequence.
#include "settings/settings_persistence.h"

#include <cstdlib>
#include <cstring>
#include <string>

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
}  // namespace

RegistryStore PreferenceStore(OsRegLocalMachine(), Company, Product);
RegistryStore AccountStore(OsRegLocalMachine(), Company, Product);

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
}

void BindAccounts(RegistryStore& store, bool currentLayout) {
    // Held across the rebuild so that no save walks a half-built list.
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    store.Clear();
    Log(226);
    int count = Prefs.AccountCount < MaxAccounts ? Prefs.AccountCount : MaxAccounts;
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
    g_heldAsStored = false;
    g_tookOver = false;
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
    // The table has room for MaxAccounts; a larger stored count loads that many.
    if (Prefs.AccountCount > MaxAccounts) Prefs.AccountCount = MaxAccounts;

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
void (*g_mergedHook)() = nullptr;
bool g_unsaved = false;  // the last save could not write; under RecordsLock()
}  // namespace

void SetSaveMergedHookForTests(void (*hook)()) { g_mergedHook = hook; }

void SaveSettings() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    int32_t written;
    // While a window edits the records they are not what a save writes, so
    // only a save outside an edit session can tell that nothing changed.
    if (g_heldAsStored && !SettingsEditOpen() && StoredSettingsUnchanged()) {
        // Nothing of the program's to write, and outside edits are taken by
        // a reload: the hive is neither read nor written.
        Log(223);
        Log(224);
        SetAutoStart(Prefs.AutoStart);
        Log(225);
        return;
    }
    {
        OsRegBatch batch;
        // The merge reads under the lock the writes take, so that no other
        // writer comes between the read and the save.
        OsRegHoldForWrite(OsRegLocalMachine());
        TakeOutsideEdits();
        if (g_mergedHook) g_mergedHook();
        Log(223);
        PreferenceStore.Save();
        Log(224);
        AccountStore.Save();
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

namespace {
int g_editSessions = 0;  // under RecordsLock()
}  // namespace

void BeginSettingsEdit() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    ++g_editSessions;
}

void EndSettingsEdit() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    if (g_editSessions > 0) --g_editSessions;
}

bool SettingsEditOpen() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return g_editSessions > 0;
}

void SaveSettingsAfterPass() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    if (g_editSessions == 0) SaveSettings();
}

void InitSettings() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    {
        OsRegBatch batch;
        // Before the bindings, so that defaults built from a host see the override.
        ApplyServerOverrides();
        Log(228);
        BindPreferences(PreferenceStore);
        bool fresh = LoadSettings();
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
