// RegistryStore: program variables bound to registry values below
// Software\<company>\<product>, loaded and saved in one pass each.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "os/registry.h"

enum class ValueKind { Text, Number, ProtectedText };

// Whether a load tells of a value whose type cannot hold it (once per value
// and type); off, such values are only noted as told (the start's own check
// of the stored settings tells them then).
void TellWrongTypes(bool tell);

struct BoundValue {
    std::string SubKey;
    std::string ValueName;
    ValueKind Kind;
    void* Target;       // a 32-bit number, or a text field of Capacity bytes
    uint32_t Capacity;  // texts only, counting the NUL
    std::variant<int32_t, std::string> Default;
    // ProtectedText: the text last sealed or unsealed here and its sealed
    // form, so that an unchanged secret keeps its stored bytes.
    bool SealKnown = false;
    std::string SealedText;
    std::string Sealed;
    int64_t SealGeneration = -1;  // OsSealKeyGeneration when they were known to open
};

class RegistryStore {
public:
    RegistryStore(OsRegKey root, const char* company, const char* product);
    // On HKEY_CURRENT_USER.
    RegistryStore(const char* company, const char* product);

    void SetRoot(OsRegKey root);
    void SetCompany(const char* company);
    void SetProduct(const char* product);

    std::string BuildKeyPath(const char* subKey) const;
    OsRegKeyHandle OpenKey(const char* subKey) const;
    OsRegKeyHandle CreateKey(const char* subKey, bool* created = nullptr) const;
    bool KeyExists() const;

    void BindNumber(const char* subKey, const char* valueName, int32_t* target, int32_t defaultValue);
    void BindNumber(const char* valueName, int32_t* target, int32_t defaultValue);
    void BindNumber(const char* subKey, const char* valueName, uint32_t* target, uint32_t defaultValue);
    void BindNumber(const char* valueName, uint32_t* target, uint32_t defaultValue);
    void BindText(const char* subKey, const char* valueName, char* target, uint32_t capacity,
                  const char* defaultText);
    void BindText(const char* valueName, char* target, uint32_t capacity, const char* defaultText);
    void BindProtectedText(const char* subKey, const char* valueName, char* target, uint32_t capacity,
                           const char* defaultText);
    void BindProtectedText(const char* valueName, char* target, uint32_t capacity, const char* defaultText);

    void Clear();
    // 1 when some value took its default, 0 when all were found, -1 when a
    // key could not be opened or created (the rest keep their variables).
    int Load();
    // Writes only values whose data differs from what is stored. After a
    // Load that returned -1 nothing is written until a Load succeeds: the
    // variables do not hold what the registry holds.
    void Save();
    bool SaveBlocked() const { return LoadFailed; }

    const std::vector<BoundValue>& Bindings() const { return Items; }
    // Room for this many bindings in all, so that binding many accounts
    // does not keep a grown and a half-size copy at once.
    void Reserve(size_t count) { Items.reserve(count); }

private:
    void Bind(const char* subKey, const char* valueName, ValueKind kind, void* target, uint32_t capacity,
              std::variant<int32_t, std::string> defaultValue);

    std::string Company;
    std::string Product;
    std::vector<BoundValue> Items;
    OsRegKey Root;
    bool LoadFailed = false;
};

// Logs, as alerts, the stores the registry refused as damaged since the last
// call (each file once until it reads well again).
void LogRegistryAlerts();
