// RegistryStore: bindings of program variables to registry values and the
// load and save passes over them.
#include "settings/registry_store.h"

#include <cstring>

#include "os/seal.h"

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

bool LoadNumber(OsRegKey key, const BoundValue& b) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    uint32_t size = sizeof bytes;
    uint32_t type = 0;
    if (OsRegQueryValue(key, b.ValueName, &type, bytes, &size) != OsRegOk) return false;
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
    if (OsRegQueryValue(key, b.ValueName, &type, buf.data(), &size) != OsRegOk) return false;
    return PlaceText(b, buf.data(), size);
}

bool LoadProtectedText(OsRegKey key, const BoundValue& b) {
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
    if (type != OsRegTypeBinary) return false;
    std::string plain;
    if (!OsUnseal(data, plain)) return false;
    return PlaceText(b, plain.data(), plain.size());
}

void SaveValue(OsRegKey key, const BoundValue& b) {
    switch (b.Kind) {
    case ValueKind::Number: {
        uint32_t n = static_cast<uint32_t>(*static_cast<const int32_t*>(b.Target));
        unsigned char bytes[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                  static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        OsRegSetValue(key, b.ValueName, OsRegTypeNumber, bytes, sizeof bytes);
        break;
    }
    case ValueKind::Text: {
        std::string text = FieldText(b);
        OsRegSetValue(key, b.ValueName, OsRegTypeText, text.c_str(), static_cast<uint32_t>(text.size() + 1));
        break;
    }
    case ValueKind::ProtectedText: {
        std::string sealed;
        // Without a seal nothing is written: the secret never goes out in the clear.
        if (OsSeal(FieldText(b), sealed))
            OsRegSetValue(key, b.ValueName, OsRegTypeBinary, sealed.data(), static_cast<uint32_t>(sealed.size()));
        break;
    }
    }
}
}  // namespace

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

OsRegKeyHandle RegistryStore::OpenKey(const char* subKey) const {
    OsRegKey key = nullptr;
    if (OsRegOpenKey(Root, BuildKeyPath(subKey), OsRegAccess::Read, key) != OsRegOk) return OsRegKeyHandle();
    return OsRegKeyHandle(key);
}

OsRegKeyHandle RegistryStore::CreateKey(const char* subKey, bool* created) const {
    OsRegKey key = nullptr;
    if (OsRegCreateKey(Root, BuildKeyPath(subKey), key, created) != OsRegOk) return OsRegKeyHandle();
    return OsRegKeyHandle(key);
}

bool RegistryStore::KeyExists() const { return static_cast<bool>(OpenKey("")); }

void RegistryStore::Bind(const char* subKey, const char* valueName, ValueKind kind, void* target,
                         uint32_t capacity, std::variant<int32_t, std::string> defaultValue) {
    Items.push_back(BoundValue{TextOrEmpty(subKey), TextOrEmpty(valueName), kind, target, capacity,
                               std::move(defaultValue)});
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
    int result = 0;
    for (const BoundValue& b : Items) {
        OsRegKeyHandle key = CreateKey(b.SubKey.c_str());
        if (!key) return -1;
        bool found = false;
        switch (b.Kind) {
        case ValueKind::Number: found = LoadNumber(key.Get(), b); break;
        case ValueKind::Text: found = LoadTextValue(key.Get(), b); break;
        case ValueKind::ProtectedText: found = LoadProtectedText(key.Get(), b); break;
        }
        if (!found) {
            PlaceDefault(b);
            result = 1;
        }
    }
    return result;
}

void RegistryStore::Save() {
    OsRegBatch batch;
    for (const BoundValue& b : Items) {
        OsRegKeyHandle key = CreateKey(b.SubKey.c_str());
        if (!key) continue;
        SaveValue(key.Get(), b);
    }
}
