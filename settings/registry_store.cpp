// RegistryStore: bindings of program variables to registry values and the
// load and save passes over them.
#include "settings/registry_store.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "os/seal.h"
#include "core/event_log.h"

namespace {
std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// The field's text, never reading past its room.
std::string FieldText(const BoundValue& b) {
    const char* field = static_cast<const char*>(b.Target);
    size_t n = b.Capacity ? strnlen(field, b.Capacity - 1) : 0;
    return std::string(field, n);
}

// The text the data holds (up to its first NUL, or all of it) when it fits
// the field; false otherwise.
bool PlaceText(const BoundValue& b, const char* data, size_t size) {
    size_t n = strnlen(data, size);
    if (b.Capacity == 0 || n > b.Capacity - 1) return false;
    char* field = static_cast<char*>(b.Target);
    std::memcpy(field, data, n);
    field[n] = '\0';
    return true;
}

void PlaceDefault(const BoundValue& b) {
    if (b.Kind == ValueKind::Number) {
        *static_cast<int32_t*>(b.Target) = std::get<int32_t>(b.Default);
        return;
    }
    const std::string& text = std::get<std::string>(b.Default);
    char* field = static_cast<char*>(b.Target);
    if (b.Capacity == 0) return;
    size_t n = text.size() < b.Capacity - 1 ? text.size() : b.Capacity - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::mutex g_toldLock;
std::set<std::string> g_told;
std::atomic<bool> g_tellWrongTypes{true};

// A value of a type that cannot hold its kind counts as missing; the user
// is told once for each value and type.
bool WrongType(const BoundValue& b, uint32_t type) {
    bool fits = type == OsRegTypeBinary || (b.Kind == ValueKind::Number ? type == OsRegTypeNumber
                                                                         : type == OsRegTypeText || type == 2);
    if (fits) return false;
    std::string what = b.SubKey + "\\" + b.ValueName + "/" + std::to_string(type);
    bool first;
    {
        std::lock_guard<std::mutex> hold(g_toldLock);
        first = g_told.insert(what).second;
    }
    if (first && g_tellWrongTypes) {
        std::string name = b.SubKey.empty() ? b.ValueName : b.SubKey + "\\" + b.ValueName;
        std::string message = "The registry value " + name + " has type " + std::to_string(type) + ", not " +
                              (b.Kind == ValueKind::Number ? "REG_DWORD" : "REG_SZ") + "; it is read as missing.";
        LogEvent(LogAlert, message.c_str());
    }
    return true;
}

bool LoadNumber(OsRegKey key, const BoundValue& b) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    uint32_t size = sizeof bytes;
    uint32_t type = 0;
    int32_t r = OsRegQueryValue(key, b.ValueName, &type, bytes, &size);
    if ((r == OsRegOk || r == OsRegMoreData) && WrongType(b, type)) return false;
    if (r != OsRegOk) return false;
    // Shorter data leaves the missing high bytes at 0.
    uint32_t n = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    *static_cast<int32_t*>(b.Target) = static_cast<int32_t>(n);
    return true;
}

bool LoadTextValue(OsRegKey key, const BoundValue& b) {
    std::string buf(b.Capacity, '\0');
    uint32_t size = b.Capacity;
    uint32_t type = 0;
    int32_t r = OsRegQueryValue(key, b.ValueName, &type, buf.data(), &size);
    if ((r == OsRegOk || r == OsRegMoreData) && WrongType(b, type)) return false;
    if (r != OsRegOk) return false;
    return PlaceText(b, buf.data(), size);
}

bool LoadProtectedText(OsRegKey key, BoundValue& b) {
    b.SealKnown = false;
    uint32_t size = 0;
    uint32_t type = 0;
    if (OsRegQueryValue(key, b.ValueName, &type, nullptr, &size) != OsRegOk) return false;
    std::string data(size, '\0');
    if (OsRegQueryValue(key, b.ValueName, &type, data.data(), &size) != OsRegOk) return false;
    data.resize(size);
    if (type == OsRegTypeText) {
        // Earlier versions stored the password as plain text.
        return data.size() <= b.Capacity && PlaceText(b, data.data(), data.size());
    }
    if (type != OsRegTypeBinary) {
        WrongType(b, type);
        return false;
    }
    // Before the unseal: a key changed after it shows at the next save.
    int64_t generation = OsSealKeyGeneration();
    std::string plain;
    if (!OsUnseal(data, plain)) return false;
    if (!PlaceText(b, plain.data(), plain.size())) return false;
    b.SealKnown = true;
    b.SealedText = FieldText(b);
    b.Sealed = data;
    b.SealGeneration = generation;
    return true;
}

// The stored value's type and data; false when there is none.
bool StoredValue(OsRegKey key, const std::string& name, uint32_t& type, std::string& data) {
    // Most values fit a small buffer: one query instead of two.
    char small[256];
    uint32_t size = sizeof small;
    int32_t r = OsRegQueryValue(key, name, &type, small, &size);
    if (r == OsRegOk) {
        data.assign(small, size);
        return true;
    }
    if (r != OsRegMoreData) return false;
    data.assign(size, '\0');
    if (OsRegQueryValue(key, name, &type, data.data(), &size) != OsRegOk) return false;
    data.resize(size);
    return true;
}

// Writes the value unless the store already holds exactly these bytes.
void SetIfChanged(OsRegKey key, const std::string& name, uint32_t type, const std::string& data) {
    uint32_t storedType = 0;
    std::string stored;
    if (StoredValue(key, name, storedType, stored) && storedType == type && stored == data) return;
    OsRegSetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size()));
}

void SaveValue(OsRegKey key, BoundValue& b, int64_t sealGeneration) {
    switch (b.Kind) {
    case ValueKind::Number: {
        uint32_t n = static_cast<uint32_t>(*static_cast<const int32_t*>(b.Target));
        const char bytes[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                               static_cast<char>(n >> 24)};
        SetIfChanged(key, b.ValueName, OsRegTypeNumber, std::string(bytes, sizeof bytes));
        break;
    }
    case ValueKind::Text:
        SetIfChanged(key, b.ValueName, OsRegTypeText, FieldText(b) + '\0');
        break;
    case ValueKind::ProtectedText: {
        // A fresh seal differs every time (a new nonce), so an unchanged
        // secret keeps the bytes it has: sealing it again would rewrite the
        // store after every pass.
        // The stored bytes are kept only while they still open with the
        // current machine key (it may have been replaced since): otherwise
        // the secret would be lost at the next load.
        std::string text = FieldText(b);
        uint32_t type = 0;
        std::string stored;
        bool have = StoredValue(key, b.ValueName, type, stored) && type == OsRegTypeBinary;
        if (have && b.SealKnown && b.SealedText == text && b.Sealed == stored && b.SealGeneration == sealGeneration)
            break;
        std::string plain;
        bool opens = have && OsUnseal(stored, plain) && plain == text;
        std::fill(plain.begin(), plain.end(), '\0');
        if (opens) {
            b.SealKnown = true;
            b.SealedText = text;
            b.Sealed = stored;
            b.SealGeneration = sealGeneration;
            break;
        }
        std::string sealed;
        // Without a seal nothing is written: the secret never goes out in the clear.
        if (!OsSeal(text, sealed)) break;
        if (OsRegSetValue(key, b.ValueName, OsRegTypeBinary, sealed.data(), static_cast<uint32_t>(sealed.size())) ==
            OsRegOk) {
            b.SealKnown = true;
            b.SealedText = text;
            b.Sealed = sealed;
            // Seen anew: the seal may have made the key file just now.
            b.SealGeneration = OsSealKeyGeneration();
        } else {
            b.SealKnown = false;
        }
        break;
    }
    }
}

// One open key for a run of bindings with the same subkey: key paths are
// resolved once per subkey and pass, not once per value.
class PassKeys {
public:
    PassKeys(const RegistryStore& store) : store_(store) {}
    OsRegKey For(const std::string& subKey) {
        if (!open_ || subKey != subKey_) {
            key_ = store_.CreateKey(subKey.c_str());
            subKey_ = subKey;
            open_ = true;
        }
        return key_.Get();
    }

private:
    const RegistryStore& store_;
    OsRegKeyHandle key_;
    std::string subKey_;
    bool open_ = false;
};

// Told once per failed load, not at every save it holds back.
std::atomic<bool> g_saveRefusalTold{false};
}  // namespace

void TellWrongTypes(bool tell) { g_tellWrongTypes = tell; }

RegistryStore::RegistryStore(OsRegKey root, const char* company, const char* product)
    : Company(TextOrEmpty(company)), Product(TextOrEmpty(product)), Root(root) {}

RegistryStore::RegistryStore(const char* company, const char* product)
    : RegistryStore(OsRegCurrentUser(), company, product) {}

void RegistryStore::SetRoot(OsRegKey root) { Root = root; }
void RegistryStore::SetCompany(const char* company) { Company = TextOrEmpty(company); }
void RegistryStore::SetProduct(const char* product) { Product = TextOrEmpty(product); }

std::string RegistryStore::BuildKeyPath(const char* subKey) const {
    std::string path = "Software";
    if (!Company.empty()) path += "\\" + Company;
    if (!Product.empty()) path += "\\" + Product;
    if (subKey && *subKey) path += std::string("\\") + subKey;
    return path;
}

void LogRegistryAlerts() {
    for (const std::string& report : OsRegTakeDamageReports()) LogEvent(LogAlert, report.c_str());
}

OsRegKeyHandle RegistryStore::OpenKey(const char* subKey) const {
    OsRegKey key = nullptr;
    int32_t opened = OsRegOpenKey(Root, BuildKeyPath(subKey), OsRegAccess::Read, key);
    if (opened == OsRegBadStore) LogRegistryAlerts();
    if (opened != OsRegOk) return OsRegKeyHandle();
    return OsRegKeyHandle(key);
}

OsRegKeyHandle RegistryStore::CreateKey(const char* subKey, bool* created) const {
    OsRegKey key = nullptr;
    int32_t made = OsRegCreateKey(Root, BuildKeyPath(subKey), key, created);
    if (made == OsRegBadStore) LogRegistryAlerts();
    if (made != OsRegOk) return OsRegKeyHandle();
    return OsRegKeyHandle(key);
}

bool RegistryStore::KeyExists() const { return static_cast<bool>(OpenKey("")); }

void RegistryStore::Bind(const char* subKey, const char* valueName, ValueKind kind, void* target,
                         uint32_t capacity, std::variant<int32_t, std::string> defaultValue) {
    Items.push_back(BoundValue{TextOrEmpty(subKey), TextOrEmpty(valueName), kind, target, capacity,
                               std::move(defaultValue), false, std::string(), std::string(), -1});
}

void RegistryStore::BindNumber(const char* subKey, const char* valueName, int32_t* target, int32_t defaultValue) {
    Bind(subKey, valueName, ValueKind::Number, target, 0, defaultValue);
}
void RegistryStore::BindNumber(const char* valueName, int32_t* target, int32_t defaultValue) {
    BindNumber("", valueName, target, defaultValue);
}
void RegistryStore::BindNumber(const char* subKey, const char* valueName, uint32_t* target, uint32_t defaultValue) {
    Bind(subKey, valueName, ValueKind::Number, target, 0, static_cast<int32_t>(defaultValue));
}
void RegistryStore::BindNumber(const char* valueName, uint32_t* target, uint32_t defaultValue) {
    BindNumber("", valueName, target, defaultValue);
}
void RegistryStore::BindText(const char* subKey, const char* valueName, char* target, uint32_t capacity,
                             const char* defaultText) {
    Bind(subKey, valueName, ValueKind::Text, target, capacity, TextOrEmpty(defaultText));
}
void RegistryStore::BindText(const char* valueName, char* target, uint32_t capacity, const char* defaultText) {
    BindText("", valueName, target, capacity, defaultText);
}
void RegistryStore::BindProtectedText(const char* subKey, const char* valueName, char* target, uint32_t capacity,
                                      const char* defaultText) {
    Bind(subKey, valueName, ValueKind::ProtectedText, target, capacity, TextOrEmpty(defaultText));
}
void RegistryStore::BindProtectedText(const char* valueName, char* target, uint32_t capacity,
                                      const char* defaultText) {
    BindProtectedText("", valueName, target, capacity, defaultText);
}

void RegistryStore::Clear() { Items.clear(); }

int RegistryStore::Load() {
    OsRegBatch batch;
    PassKeys keys(*this);
    int result = 0;
    for (BoundValue& b : Items) {
        OsRegKey key = keys.For(b.SubKey);
        if (!key) {
            LoadFailed = true;
            return -1;
        }
        bool found = false;
        switch (b.Kind) {
        case ValueKind::Number: found = LoadNumber(key, b); break;
        case ValueKind::Text: found = LoadTextValue(key, b); break;
        case ValueKind::ProtectedText: found = LoadProtectedText(key, b); break;
        }
        if (!found) {
            PlaceDefault(b);
            result = 1;
        }
    }
    if (LoadFailed) g_saveRefusalTold = false;
    LoadFailed = false;
    return result;
}

void RegistryStore::Save() {
    if (LoadFailed) {
        if (!g_saveRefusalTold.exchange(true))
            LogEvent(LogAlert,
                     "Settings are not saved: the registry could not be read when they were loaded, and saving "
                     "now would replace what it holds. They are saved again once they have been read.");
        return;
    }
    OsRegBatch batch;
    PassKeys keys(*this);
    int64_t sealGeneration = OsSealKeyGeneration();
    for (BoundValue& b : Items) {
        OsRegKey key = keys.For(b.SubKey);
        if (!key) continue;
        SaveValue(key, b, sealGeneration);
    }
    LogRegistryAlerts();
}
