// Three-way merge of the bound settings: what was last loaded or saved, what
// the program holds now, and what the registry holds now.
#include "settings/outside_edits.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/product.h"
#include "core/update_tables.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"

namespace {
// Key: subkey and value name. Guarded by RecordsLock().
std::map<std::string, std::string> g_remembered;
// The version of the settings' hive the remembered values are; -1 where the
// registry cannot tell.
int64_t g_rememberedVersion = -1;

std::string KeyOf(const BoundValue& b) { return b.SubKey + '\n' + b.ValueName; }

std::string BytesOf(const BoundValue& b, const void* target) {
    const char* p = static_cast<const char*>(target);
    if (b.Kind == ValueKind::Number) return std::string(p, sizeof(int32_t));
    return std::string(p, strnlen(p, b.Capacity));
}

void SetBytes(const BoundValue& b, const std::string& bytes) {
    if (b.Kind == ValueKind::Number) {
        std::memcpy(b.Target, bytes.data(), sizeof(int32_t));
        return;
    }
    size_t n = bytes.size() < b.Capacity ? bytes.size() : b.Capacity - 1;
    char* text = static_cast<char*>(b.Target);
    std::memcpy(text, bytes.data(), n);
    text[n] = '\0';
}

// The registry's values for these bindings, read through a store of the
// same key; false when the key cannot be opened.
// (Both settings stores are on HKEY_LOCAL_MACHINE, Software\Quillon Inc\Skyvane.)
bool ReadStored(const RegistryStore& like, std::vector<std::string>& out) {
    const std::vector<BoundValue>& bindings = like.Bindings();
    // A store of its own: the settings stores' load and save state stays theirs.
    RegistryStore scratch(OsRegLocalMachine(), ProductCompany, ProductName);
    scratch.Reserve(bindings.size());
    std::vector<std::vector<char>> buffers(bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
        const BoundValue& b = bindings[i];
        const char* sub = b.SubKey.c_str();
        const char* name = b.ValueName.c_str();
        if (b.Kind == ValueKind::Number) {
            buffers[i].assign(sizeof(int32_t), 0);
            scratch.BindNumber(sub, name, reinterpret_cast<int32_t*>(buffers[i].data()), std::get<int32_t>(b.Default));
        } else {
            buffers[i].assign(b.Capacity, 0);
            const char* text = std::get<std::string>(b.Default).c_str();
            if (b.Kind == ValueKind::Text)
                scratch.BindText(sub, name, buffers[i].data(), b.Capacity, text);
            else
                scratch.BindProtectedText(sub, name, buffers[i].data(), b.Capacity, text);
        }
    }
    if (scratch.Load() < 0) return false;
    out.clear();
    out.reserve(bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) out.push_back(BytesOf(bindings[i], buffers[i].data()));
    return true;
}

// true when something was taken from the registry. Bindings never
// remembered are the program's own (an account just added), unless
// takeUnknown says they came from an outside change of the count.
bool Merge(const RegistryStore& store, bool takeUnknown) {
    std::vector<std::string> stored;
    if (!ReadStored(store, stored)) return false;
    bool taken = false;
    const std::vector<BoundValue>& bindings = store.Bindings();
    for (size_t i = 0; i < bindings.size(); ++i) {
        const BoundValue& b = bindings[i];
        auto it = g_remembered.find(KeyOf(b));
        if (it == g_remembered.end()) {
            if (takeUnknown) {
                SetBytes(b, stored[i]);
                taken = true;
            }
            continue;
        }
        if (stored[i] != it->second && BytesOf(b, b.Target) == it->second) {
            SetBytes(b, stored[i]);
            taken = true;
        }
    }
    return taken;
}

// The domain row of each account, as the load finds it.
void ResolveDomain(Account& a) {
    a.Domain = nullptr;
    for (const DomainEntry* d = DomainTable; d->DomainName; ++d) {
        if (std::strcmp(d->DomainName, a.Server) == 0) {
            a.Domain = d;
            return;
        }
    }
    a.Update = 0;
}
}  // namespace

void RememberStoredSettings() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    g_remembered.clear();
    for (const RegistryStore* store : {&PreferenceStore, &AccountStore})
        for (const BoundValue& b : store->Bindings()) g_remembered[KeyOf(b)] = BytesOf(b, b.Target);
    NoteStoredVersion();
}

bool StoredSettingsUnchanged() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    size_t seen = 0;
    std::string key;
    for (const RegistryStore* store : {&PreferenceStore, &AccountStore})
        for (const BoundValue& b : store->Bindings()) {
            key.assign(b.SubKey).append(1, '\n').append(b.ValueName);
            auto it = g_remembered.find(key);
            if (it == g_remembered.end() || it->second != BytesOf(b, b.Target)) return false;
            ++seen;
        }
    return seen == g_remembered.size();
}

void NoteStoredVersion() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    g_rememberedVersion = OsRegVersionSeen(OsRegLocalMachine());
}

void TakeOutsideEdits() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    // A store whose load failed saves nothing until it is loaded again; nothing to merge into.
    if (g_remembered.empty() || PreferenceStore.SaveBlocked() || AccountStore.SaveBlocked() ||
        !PreferenceStore.KeyExists())
        return;
    // That check read the hive: when it is still the version the values
    // were remembered from, nobody has changed them.
    int64_t version = OsRegVersionSeen(OsRegLocalMachine());
    if (version >= 0 && version == g_rememberedVersion) return;
    int32_t count = Prefs.AccountCount;
    Merge(PreferenceStore, false);
    bool recount = Prefs.AccountCount != count;
    if (recount) {
        KeepAccountCountInTable();
        BindAccounts(AccountStore, true);
    }
    std::vector<Account> before(AccountTable, AccountTable + MaxAccounts);
    if (!Merge(AccountStore, recount)) return;
    int n = Prefs.AccountCount < MaxAccounts ? Prefs.AccountCount : MaxAccounts;
    for (int i = 0; i < n; ++i) {
        Account& a = AccountTable[i];
        if (i >= count) {
            // A record that was not in use: nothing of its former run-time state.
            a.CurrentIP = 0;
            a.StatusText[0] = '\0';
            a.LastResult = 0;
            a.RetryDelay = 0;
        }
        if (recount || std::strcmp(a.Server, before[i].Server) != 0 || a.Update != before[i].Update) ResolveDomain(a);
    }
}
