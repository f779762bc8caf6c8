// The values the product knows (names, types, defaults), and the problems of
// stored settings that would make the client do something else than meant.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KnownValue {
    const char* Name;
    uint32_t Type;         // OsRegType...
    const char* TypeName;  // "REG_DWORD"
    const char* Default;
    const char* Meaning;
    bool Sealed = false;   // a password: text when given, binary when stored
};

// The product key's values, Accounts' Count, one account's values, Servers'.
extern const KnownValue KnownPreferences[];
extern const KnownValue KnownCount;
extern const KnownValue KnownAccountValues[];
extern const KnownValue KnownServerValues[];
extern const int KnownPreferenceCount;
extern const int KnownAccountValueCount;
extern const int KnownServerValueCount;

// The known value of that name in a key given below the product key ("" for
// the product key itself, "Accounts", "Accounts\N", "Servers"), any letter
// case; null when the name is not one of the product's.
const KnownValue* FindKnownValue(const std::string& subKey, const std::string& name);
// Whether a value of this type may be stored under that known name.
bool KnownTypeAccepted(const KnownValue& value, uint32_t type);

// Every problem of the stored settings, one line each, read from the hive and
// from the records as the last load left them (LoadSettings before).
std::vector<std::string> SettingsProblems();
// The start of the program notes the problems right after its load, before
// its first save writes defaults into what is missing; LogSettingsProblems
// then logs them as alerts, once.
void NoteSettingsProblemsAtStart();
void LogSettingsProblems();
