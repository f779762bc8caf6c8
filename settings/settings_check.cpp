// The product's known values, and the check of stored settings: wrong types,
// a Count that does not match the accounts, accounts that cannot be sent as
// meant, server overrides that do not parse.
#include "settings/settings_check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "core/update_tables.h"
#include "os/registry.h"
#include "core/event_log.h"
#include "core/records.h"

// Describes the registry values the client knows and checks the stored settings against those
// descriptions and the loaded account records. The tables give each value's type, default text and
// help line, and FindKnownValue picks the table from the subkey. SettingsProblems reads the
// registry for types, the account count and server overrides, then reads AccountTable and Prefs
// under RecordsLock() for faults in the accounts. It returns one line of text per problem and
// changes no setting. NoteSettingsProblemsAtStart keeps such a list, and LogSettingsProblems later
// empties it into the event log, so the first must run before the second has anything to tell.
const KnownValue KnownPreferences[] = {
    {"AutoStart", OsRegTypeNumber, "REG_DWORD", "1", "start the client when the user logs in"},
    {"StartDisabled", OsRegTypeNumber, "REG_DWORD", "0", "1: start disabled (no updates until enabled)"},
    {"ShowTrayIcon", OsRegTypeNumber, "REG_DWORD", "1", "show the tray icon (status line in a terminal)"},
    {"IsDynDNSDonator", OsRegTypeNumber, "REG_DWORD", "0", "1: paying member (offers the custom domain)"},
    {"SleepTime", OsRegTypeNumber, "REG_DWORD", "60000", "check interval in ms when Connection is 2"},
    {"UseProxy", OsRegTypeNumber, "REG_DWORD", "0", "1: send updates through ProxyServer:ProxyPort"},
    {"Connection", OsRegTypeNumber, "REG_DWORD", "2", "address from 0 dial-up, 1 network interface, 2 web page"},
    {"Interface", OsRegTypeNumber, "REG_DWORD", "0", "index of the interface or address-check server"},
    {"OfflineIP", OsRegTypeText, "REG_SZ", "192.168.0.1", "address sent by the offline command"},
    {"ProxyServer", OsRegTypeText, "REG_SZ", "", "HTTP proxy host"},
    {"ProxyPort", OsRegTypeNumber, "REG_DWORD", "80", "HTTP proxy port"},
    {"UseBasicAuthentication", OsRegTypeNumber, "REG_DWORD", "0", "kept, not used"},
    {"ProxyUser", OsRegTypeText, "REG_SZ", "", "kept, not used"},
    {"ProxyPassword", OsRegTypeBinary, "REG_BINARY", "", "kept, not used (stored sealed)", true},
    {"VersionCheck", OsRegTypeNumber, "REG_DWORD", "1", "look for a newer client once a day"},
    {"FirstCheck", OsRegTypeNumber, "REG_DWORD", "1", "seconds from start to the first update pass"},
    {"DaysToForcedUpdate", OsRegTypeNumber, "REG_DWORD", "30",
     "minutes (at least 20) before an unchanged address is sent again"},
    {"HelpURL", OsRegTypeText, "REG_SZ", "", "kept, not used (the maker's support page)"},
    {"LastVersion", OsRegTypeText, "REG_SZ", "", "newest version already announced"},
    {"UseHttps", OsRegTypeNumber, "REG_DWORD", "0", "1: every exchange over HTTPS (certificate and host name checked)"},
};
// Taken from the array's size, so a new row needs no other change here. It has to stay in the file
// that defines the array, because sizeof needs the complete array type.
const int KnownPreferenceCount = sizeof KnownPreferences / sizeof KnownPreferences[0];

// Stands alone rather than in a table because it is the one known value of the Accounts key
// itself. FindKnownValue treats it as a table of one row.
const KnownValue KnownCount = {"Count", OsRegTypeNumber, "REG_DWORD", "0",
                               "number of accounts in use (subkeys 0 to Count-1)"};

// One set of rows serves every numbered account key. Password is listed as REG_SZ, but its last
// field marks it as sealed, so KnownTypeAccepted takes REG_BINARY for it too.
const KnownValue KnownAccountValues[] = {
    {"Server", OsRegTypeText, "REG_SZ", "", "the account's domain, one of the names below"},
    {"HostName", OsRegTypeText, "REG_SZ", "", "host label, joined with the domain (the full name for custom domains)"},
    {"UserName", OsRegTypeText, "REG_SZ", "", "user name at the update service"},
    {"Password", OsRegTypeText, "REG_SZ", "", "password; stored sealed (REG_BINARY); give it with /d -", true},
    {"Update", OsRegTypeNumber, "REG_DWORD", "1", "0: leave this account out"},
    {"Wildcards", OsRegTypeNumber, "REG_DWORD", "0", "1: ask for wildcard names below the host"},
    {"MailExtender", OsRegTypeText, "REG_SZ", "", "mail exchanger host"},
    {"BackupMX", OsRegTypeNumber, "REG_DWORD", "0", "1: ask for backup mail exchanging"},
    {"LastIP", OsRegTypeNumber, "REG_DWORD", "0", "last registered address (written by the client)"},
    {"LastUpdate", OsRegTypeNumber, "REG_DWORD", "0",
     "time of the last update, seconds since 1970 (written by the client)"},
};
const int KnownAccountValueCount = sizeof KnownAccountValues / sizeof KnownAccountValues[0];

const KnownValue KnownServerValues[] = {
    {"MakerUpdateHost", OsRegTypeText, "REG_SZ", "", "[https://]host[:port] of the maker's update server"},
    {"MakerWebHost", OsRegTypeText, "REG_SZ", "", "[https://]host[:port] of the maker's web server"},
    {"DslReportsHost", OsRegTypeText, "REG_SZ", "", "[https://]host[:port] of the DSL Reports update host"},
    {"IpCheckHost", OsRegTypeText, "REG_SZ", "", "[https://]host[:port] of the address-check site"},
};
const int KnownServerValueCount = sizeof KnownServerValues / sizeof KnownServerValues[0];

namespace {
const char kProductKey[] = "Software\\Quillon Inc\\Skyvane";

// Lower-cases byte by byte, for comparing key and value names without regard to case. The cast to
// unsigned char is needed because tolower is undefined for negative values, which a plain char
// above 127 may be.
std::string Folded(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The size test must come first: with a tail longer than the text the subtraction would wrap
// around to a huge position and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "Accounts\N" with N all digits.
bool IsAccountKey(const std::string& folded) {
    const std::string prefix = "accounts\\";
    // Expects text already folded. The size test refuses a bare "accounts\", which has no digits
    // for the last test to fail on; "accounts\12" passes, "accounts\1\x" does not.
    return folded.size() > prefix.size() && folded.rfind(prefix, 0) == 0 &&
           folded.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

const char* TypeName(uint32_t type) {
    switch (type) {
    case OsRegTypeText: return "REG_SZ";
    case OsRegTypeBinary: return "REG_BINARY";
    case OsRegTypeNumber: return "REG_DWORD";
    default: return "of another type";
    }
}

// An empty subkey means the product key itself. Every failure gives an empty handle, so callers
// cannot tell an absent key from an unreadable one and treat both as nothing stored.
OsRegKeyHandle Open(const std::string& subKey) {
    OsRegKey raw = nullptr;
    std::string path = subKey.empty() ? std::string(kProductKey) : std::string(kProductKey) + "\\" + subKey;
    if (OsRegOpenKey(OsRegLocalMachine(), path, OsRegAccess::Read, raw) != OsRegOk) return OsRegKeyHandle();
    return OsRegKeyHandle(raw);
}

// Wrong types of the known values in one key.
void CheckTypes(const std::string& subKey, std::vector<std::string>& problems) {
    OsRegKeyHandle key = Open(subKey);
    std::vector<OsRegValue> values;
    if (!key || OsRegListValues(key.Get(), values) != OsRegOk) return;
    for (const OsRegValue& v : values) {
        const KnownValue* known = FindKnownValue(subKey, v.Name);
        // Names not in the tables are passed over without a report, so foreign values in these
        // keys do no harm.
        if (!known || KnownTypeAccepted(*known, v.Type)) continue;
        problems.push_back((subKey.empty() ? "" : subKey + "\\") + known->Name + " is " + TypeName(v.Type) +
                           ", but the client reads it as " + known->TypeName);
    }
}

// The length is bounded by the field's size, so a field filled to its last byte without a NUL is
// not read past its end.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }
}  // namespace

// Returns a pointer into the static tables, or null when the key or the name is unknown. Both are
// matched without regard to case; for an unknown key count stays 0 and the loop never touches the
// null table.
const KnownValue* FindKnownValue(const std::string& subKey, const std::string& name) {
    std::string key = Folded(subKey), folded = Folded(name);
    const KnownValue* table = nullptr;
    int count = 0;
    if (key.empty()) {
        table = KnownPreferences;
        count = KnownPreferenceCount;
    } else if (key == "accounts") {
        table = &KnownCount;
        count = 1;
    } else if (IsAccountKey(key)) {
        table = KnownAccountValues;
        count = KnownAccountValueCount;
    } else if (key == "servers") {
        table = KnownServerValues;
        count = KnownServerValueCount;
    }
    // The table's names are ASCII: compared folded in place, without a copy each.
    for (int i = 0; i < count; ++i) {
        const char* n = table[i].Name;
        size_t k = 0;
        while (k < folded.size() && n[k] &&
               static_cast<char>(std::tolower(static_cast<unsigned char>(n[k]))) == folded[k])
            ++k;
        // Both must end together, or a prefix would match: "Count" is not found for "Counts", nor
        // for "Coun".
        if (k == folded.size() && !n[k]) return &table[i];
    }
    return nullptr;
}

// For a sealed value the table's own type is not consulted: text is accepted because a password
// may still be stored plain, binary because that is its sealed form.
bool KnownTypeAccepted(const KnownValue& value, uint32_t type) {
    if (value.Sealed) return type == OsRegTypeText || type == OsRegTypeBinary;
    return type == value.Type;
}

std::vector<std::string> SettingsProblems() {
    std::vector<std::string> problems;
    CheckTypes("", problems);
    CheckTypes("Accounts", problems);
    CheckTypes("Servers", problems);

    // The accounts stored: subkeys 0, 1, ... without a gap, each with a value
    // (a load creates the keys of Count's accounts, empty).
    int stored = 0;
    // Ends with stored as the number of accounts before the first gap: with subkeys 0, 1 and 3 it
    // is 2, and account 3 is not looked at further.
    for (; stored < MaxAccounts; ++stored) {
        OsRegKeyHandle account = Open("Accounts\\" + std::to_string(stored));
        std::vector<OsRegValue> held;
        if (!account || OsRegListValues(account.Get(), held) != OsRegOk || held.empty()) break;
    }
    for (int i = 0; i < stored; ++i) CheckTypes("Accounts\\" + std::to_string(i), problems);

    uint32_t countType = 0, countSize = 4;
    unsigned char countBytes[4] = {};
    OsRegKeyHandle accounts = Open("Accounts");
    int64_t count = 0;
    if (accounts && OsRegQueryValue(accounts.Get(), "Count", &countType, countBytes, &countSize) == OsRegOk &&
        countType == OsRegTypeNumber) {
        // Puts the number together from its low byte up: 2C 01 00 00 gives 300. The cast to
        // int32_t makes FF FF FF FF come out as -1, so the range test below sees it as negative.
        count = static_cast<int32_t>(countBytes[0] | countBytes[1] << 8 | countBytes[2] << 16 |
                                     static_cast<uint32_t>(countBytes[3]) << 24);
        // A Count below the number of stored accounts is not reported. The two tests exclude each
        // other, so a Count out of range is told only once.
        if (count < 0 || count > MaxAccounts)
            problems.push_back("Accounts\\Count is " + std::to_string(count) + ", outside 0 to " +
                               std::to_string(MaxAccounts));
        else if (count > stored)
            problems.push_back("Accounts\\Count is " + std::to_string(count) + ", but " +
                               (stored == 0   ? std::string("no account is stored")
                                : stored == 1 ? std::string("only one account is stored (Accounts\\0)")
                                              : "only " + std::to_string(stored) + " accounts are stored (Accounts\\0 to Accounts\\" +
                                                    std::to_string(stored - 1) + ")"));
    }

    {
        // Held while the loaded records are read. The lock must be recursive, since
        // NoteSettingsProblemsAtStart already holds it when it calls this function.
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // Only accounts that are counted, stored and loaded are checked: Count 5 with 3 stored and
        // 5 loaded checks 3. A negative or missing Count gives 0, so the loop does not run.
        int n = static_cast<int>(std::min<int64_t>({count < 0 ? 0 : count, stored, Prefs.AccountCount}));
        for (int i = 0; i < n; ++i) {
            const Account& a = AccountTable[i];
            // Names the account both ways, as people count from 1 and the subkeys from 0: i = 0
            // gives "account 1 (Accounts\0)".
            std::string who = "account " + std::to_string(i + 1) + " (Accounts\\" + std::to_string(i) + "): ";
            std::string server = Field(a.Server, sizeof a.Server), host = Field(a.HostName, sizeof a.HostName);
            const DomainEntry* domain = nullptr;
            // The table ends at the entry whose DomainName is null. The comparison is exact, so a
            // domain stored in other letter case counts as unknown.
            for (const DomainEntry* d = DomainTable; d->DomainName; ++d)
                if (server == d->DomainName) domain = d;
            if (server.empty())
                problems.push_back(who + "no domain (Server); it is never sent");
            else if (!domain)
                problems.push_back(who + "the domain \"" + server +
                                   "\" is not one the client knows; it is never sent (skyvane-reg --help lists them)");
            if (host.empty()) {
                problems.push_back(who + "no host name");
            } else if (domain && !(domain->DomainFlags & FullHostName) &&
                       (Folded(host) == Folded(server) || EndsWith(Folded(host), "." + Folded(server)))) {
                // Cuts off the domain and its dot: "home.example.org" with "example.org" keeps 16
                // - 11 - 1 = 4 characters, "home". A host equal to the domain leaves no label, and
                // the message then makes no suggestion.
                std::string label = host.size() > server.size() ? host.substr(0, host.size() - server.size() - 1) : "";
                problems.push_back(who + "the host name \"" + host +
                                   "\" already ends in its domain; the request would carry the domain twice" +
                                   (label.empty() ? std::string() : " (give \"" + label + "\")"));
            }
            if (!a.UserName[0]) problems.push_back(who + "no user name");
            if (!a.Password[0]) problems.push_back(who + "no password");
        }
    }

    OsRegKeyHandle servers = Open("Servers");
    std::vector<OsRegValue> values;
    if (servers && OsRegListValues(servers.Get(), values) == OsRegOk) {
        for (const OsRegValue& v : values) {
            const KnownValue* known = FindKnownValue("Servers", v.Name);
            // Values of another type are skipped here because CheckTypes has already reported
            // them.
            if (!known || v.Type != OsRegTypeText) continue;
            // Going through c_str() ends the text at its first NUL, so a terminator stored with
            // the data reaches neither the parser nor the message.
            std::string text(v.Data.c_str()), host;
            int32_t port = 0;
            // Only the verdict counts; the parsed host and port are dropped.
            if (!ParseEndpoint(text.c_str(), host, port))
                problems.push_back(std::string("Servers\\") + known->Name + " \"" + text +
                                   "\" is not host, host:port or https://host[:port]; the built-in server is used");
        }
    }
    return problems;
}

namespace {
std::vector<std::string> g_startProblems;  // under RecordsLock()
}  // namespace

// Replaces any list noted earlier. The lock is held over the whole check, so the list and the
// records it describes belong together.
void NoteSettingsProblemsAtStart() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    g_startProblems = SettingsProblems();
}

// The swap takes the list and leaves an empty one, so a second call logs nothing until problems
// are noted again. Logging happens after the lock is released, so writing the log does not hold up
// users of the records.
void LogSettingsProblems() {
    std::vector<std::string> problems;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        problems.swap(g_startProblems);
    }
    for (const std::string& line : problems) {
        std::string text = "Settings: " + line;
        LogEvent(LogAlert, text.c_str());
    }
}
