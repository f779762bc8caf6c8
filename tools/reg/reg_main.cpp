// skyvane-reg: query, add, delete, import and export on the hives of the
// machine root, with the argument forms of the Windows reg command.
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "os/charset.h"
#include "os/posix/hive_file.h"
#include "os/posix/hive_store.h"
#include "os/registry.h"
#include "os/seal.h"
#include "core/event_log.h"
#include "tools/reg/instance_notice.h"
#include "settings/settings_check.h"
#include "tools/reg/reg_help.h"

namespace {

const char Done[] = "The operation completed successfully.";
// Used where OsRegBatch::End fails, that is, after the single changes were accepted but their
// joint write was not.
const char NotWritten[] = "Error accessing the registry: the hive file cannot be written (is the disk full?); nothing was changed.";

// Prints the reason to standard error and returns 1, so that a verb can end with "return
// Fail(...)". Messages are expected in UTF-8; reports and log lines are converted from GBK here.
int Fail(const std::string& message) {
    // What the registry layer reported on the way (a hive refused as
    // damaged, not a file or too large) comes first: it says why.
    for (const std::string& report : OsRegTakeDamageReports()) std::fprintf(stderr, "%s\n", OsGbkToUtf8(report).c_str());
    for (const std::string& line : LogLines()) {
        // Only log lines with the "*** " mark are shown, from behind the mark on: "12:00 ***
        // damaged" prints as "damaged".
        size_t alert = line.find("*** ");
        if (alert != std::string::npos) std::fprintf(stderr, "%s\n", OsGbkToUtf8(line.substr(alert + 4)).c_str());
    }
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

// For wrong arguments: the text goes to standard error with exit code 1, while --help prints to
// standard output and returns 0.
int Usage() {
    std::fputs(RegUsageText, stderr);
    return 1;
}

// Changes ASCII letters only and ignores the locale, which is enough for comparing switches,
// verbs, type names and root names.
std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string Out(const std::string& gbk) { return OsGbkToUtf8(gbk); }

// A key argument taken apart. Hive is 0 for HKLM and 1 for HKCU, the numbering that HivePaths and
// NoteProductKeyWrite take; RootName is the long form, also passed to the hive file functions as
// the root.
struct KeyName {
    int Hive = 0;
    OsRegKey Root = nullptr;
    std::string RootName;
    std::string Path;  // GBK
};

// Splits at the first backslash: "hklm\Software\X" gives hive 0 and the path "Software\X". A root
// alone gives an empty path, which stands for the root key itself. On false, key may be partly
// filled and must not be used.
bool ParseKey(const std::string& text, KeyName& key) {
    std::string gbk;
    if (!OsUtf8ToGbk(text, gbk)) return false;
    size_t slash = gbk.find('\\');
    std::string root = Upper(gbk.substr(0, slash));
    key.Path = slash == std::string::npos ? std::string() : gbk.substr(slash + 1);
    if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") {
        key.Hive = 0;
        key.Root = OsRegLocalMachine();
        key.RootName = "HKEY_LOCAL_MACHINE";
    } else if (root == "HKCU" || root == "HKEY_CURRENT_USER") {
        key.Hive = 1;
        key.Root = OsRegCurrentUser();
        key.RootName = "HKEY_CURRENT_USER";
    } else {
        return false;
    }
    // The parts are thrown away; the split is done only to refuse a path that the hive code cannot
    // use.
    std::vector<std::string> parts;
    return HiveSplitPath(key.Path, parts);
}

std::string FullName(const KeyName& key, const std::string& path) {
    return key.RootName + (path.empty() ? "" : "\\" + path);
}

// Switches: /x or -x, any case; those that take an argument consume it.
struct Options {
    std::vector<std::string> Words;
    bool HasV = false, VE = false, VA = false, F = false, S = false, Y = false, HasT = false, HasD = false;
    std::string V, T, D;
};

// Sorts the arguments into switches and words. False means only that a switch lacks its argument.
// An unknown switch such as /q becomes a word, and the verbs then refuse it through their check on
// the number of words.
bool ParseOptions(int argc, char** argv, int first, Options& o) {
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        std::string s = a.size() >= 2 ? Upper(a.substr(1)) : std::string();
        // Only the known switches: a Linux path also starts with a slash.
        bool isSwitch = (a[0] == '/' || a[0] == '-') &&
                        (s == "V" || s == "VE" || s == "VA" || s == "F" || s == "S" || s == "Y" || s == "T" || s == "D");
        if (isSwitch) {
            // Takes the next argument whatever it looks like, so "/d -" and "/d /f" give the data
            // "-" and "/f". It moves i on, so the loop does not read that argument again.
            auto value = [&](std::string& into) {
                if (i + 1 >= argc) return false;
                into = argv[++i];
                return true;
            };
            if (s == "V") {
                if (!value(o.V)) return false;
                o.HasV = true;
            } else if (s == "VE") {
                o.VE = true;
            } else if (s == "VA") {
                o.VA = true;
            } else if (s == "F") {
                o.F = true;
            } else if (s == "S") {
                o.S = true;
            } else if (s == "Y") {
                o.Y = true;
            } else if (s == "T") {
                if (!value(o.T)) return false;
                o.HasT = true;
            } else if (s == "D") {
                if (!value(o.D)) return false;
                o.HasD = true;
            }
        } else {
            o.Words.push_back(a);
        }
    }
    return true;
}

// Only "y" or "yes", in any letter case, counts as consent; end of input counts as no, so a script
// without input never overwrites or deletes by accident. The question goes to standard error to
// keep standard output for results.
bool Confirm(const std::string& question) {
    std::fprintf(stderr, "%s (Yes/No)? ", question.c_str());
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    answer = Upper(answer);
    return answer == "Y" || answer == "YES";
}

// One line of standard input; on a terminal it is asked for and not echoed.
bool ReadSecret(std::string& text) {
    bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        // The change is made on a copy, because the saved settings are needed unchanged to restore
        // the terminal. ECHONL still shows the final line break, so later output starts on a new
        // line.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        // Quiet before the prompt: what is typed once it shows is neither
        // echoed nor flushed away with the type-ahead.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fprintf(stderr, "Data: ");
        std::fflush(stderr);
    } else {
        // Without saved settings there is nothing to restore, so from here on the input is treated
        // like a pipe.
        terminal = false;
    }
    // An empty line is a valid answer and gives empty text; only end of input before any character
    // fails.
    bool ok = static_cast<bool>(std::getline(std::cin, text));
    if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // A line piped in from a file with CR LF endings would otherwise carry the CR into the stored
    // password.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return ok;
}

// The values the program keeps sealed: an account's Password and the
// ProxyPassword of the product key.
bool IsProductPassword(const std::string& path, const std::string& name) {
    // Names are folded before comparing, since registry names ignore letter case, and trailing
    // backslashes are dropped so that "...\Accounts\0\" is still recognised.
    std::string key = HiveFoldName(path);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    const std::string product = "software\\quillon inc\\skyvane";
    std::string value = HiveFoldName(name);
    if (key == product) return value == "proxypassword";
    const std::string accounts = product + "\\accounts\\";
    // Exactly one all-digit part must follow "accounts\": "accounts\12" matches, while "accounts\"
    // and "accounts\12\x" do not, the last because a backslash is not a digit.
    if (key.rfind(accounts, 0) != 0 || key.size() == accounts.size() || value != "password") return false;
    return key.find_first_not_of("0123456789", accounts.size()) == std::string::npos;
}

// A product text that goes into update requests (an account's host, user
// name, mail exchanger; the offline address) with a control character in it:
// a CR LF there would split the request, so such a value is refused.
bool ProductTextWithControl(const std::string& path, const std::string& name, uint32_t type,
                            const std::string& data) {
    // Other types pass unchecked here; in Add, the type check that follows deals with known values
    // of the wrong type.
    if (type != OsRegTypeText) return false;
    std::string key = HiveFoldName(path);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    const std::string product = "software\\quillon inc\\skyvane";
    const std::string accounts = product + "\\accounts\\";
    std::string value = HiveFoldName(name);
    // OfflineIP counts only in the product key itself, the other three only in a numbered account
    // key. The same name anywhere else may hold what it likes.
    bool named = key == product ? value == "offlineip"
                                : key.rfind(accounts, 0) == 0 && key.size() > accounts.size() &&
                                      key.find_first_not_of("0123456789", accounts.size()) == std::string::npos &&
                                      (value == "hostname" || value == "username" || value == "mailextender");
    if (!named) return false;
    // Up to the first NUL: that is the text the program reads.
    for (char c : std::string(data.c_str()))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

// The key below the product key ("" for the product key itself); false for
// any key outside it.
bool ProductSubKey(const std::string& path, std::string& subKey) {
    std::string key = path;
    while (!key.empty() && key.back() == '\\') key.pop_back();
    const std::string product = "software\\quillon inc\\skyvane";
    std::string folded = HiveFoldName(key);
    // A prefix match alone is not enough: "skyvane2" also begins with the product path, so the
    // next character must be a backslash.
    if (folded.rfind(product, 0) != 0) return false;
    if (folded.size() == product.size()) {
        subKey.clear();
        return true;
    }
    if (folded[product.size()] != '\\') return false;
    // Cut from the path as given, not from the folded copy, so the letter case is kept:
    // "Software\Quillon Inc\Skyvane\Accounts\0" gives "Accounts\0".
    subKey = key.substr(product.size() + 1);
    return true;
}

// A product password given as text is stored the way the program stores it.
bool SealIfProductPassword(const std::string& path, const std::string& name, uint32_t& type, std::string& data) {
    // Returns true both when it sealed and when there was nothing to seal; false means sealing
    // failed and the caller must not store the plain text. Data already given as binary goes
    // through untouched.
    if (type != OsRegTypeText || !IsProductPassword(path, name)) return true;
    std::string sealed;
    // Going through c_str() drops the NUL that ends registry text, so it does not become part of
    // the sealed password.
    if (!OsSeal(std::string(data.c_str()), sealed)) return false;
    type = OsRegTypeBinary;
    data = sealed;
    return true;
}

// Null for a type without a name here; PrintValue then shows the number. Query knows more types
// than Add accepts, since a hive can hold values that were imported.
const char* TypeName(uint32_t type) {
    switch (type) {
    case 0: return "REG_NONE";
    case 1: return "REG_SZ";
    case 2: return "REG_EXPAND_SZ";
    case 3: return "REG_BINARY";
    case 4: return "REG_DWORD";
    case 7: return "REG_MULTI_SZ";
    default: return nullptr;
    }
}

std::string ShowData(const OsRegValue& v) {
    // A number is shown as one only when it has exactly four bytes; any other length falls through
    // to the hex form. The lowest byte is stored first, so the loop starts at the last: 2C 01 00
    // 00 gives 0x12c.
    if (v.Type == OsRegTypeNumber && v.Data.size() == 4) {
        uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.Data[i]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", n);
        return buf;
    }
    // Text ends at its first NUL, or at the end of the data if there is none; strnlen keeps the
    // count within the stored bytes.
    if (v.Type == OsRegTypeText || v.Type == 2) return Out(std::string(v.Data.c_str(), strnlen(v.Data.data(), v.Data.size())));
    std::string hex;
    char buf[4];
    for (unsigned char c : v.Data) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        hex += buf;
    }
    return hex;
}

void PrintValue(const OsRegValue& v) {
    const char* t = TypeName(v.Type);
    char other[16];
    if (!t) {
        // Type 11, for example, prints as "0xb".
        std::snprintf(other, sizeof other, "0x%x", v.Type);
        t = other;
    }
    std::printf("    %s    %s    %s\n", v.Name.empty() ? "(Default)" : Out(v.Name).c_str(), t, ShowData(v).c_str());
}

// Opens for reading only, so a missing key is reported and not created. The handle object takes
// over the opened key, and out is left alone on failure.
bool OpenRead(const KeyName& key, const std::string& path, OsRegKeyHandle& out) {
    OsRegKey k = nullptr;
    if (OsRegOpenKey(key.Root, path, OsRegAccess::Read, k) != OsRegOk) return false;
    out = OsRegKeyHandle(k);
    return true;
}

// Prints a key, its values and then its subkeys: with recurse each subkey in full through this
// same method, otherwise only their names. The path is passed separately from key, because it
// grows with each level while the root stays the same.
bool QueryKey(const KeyName& key, const std::string& path, bool recurse) {
    OsRegKeyHandle k;
    if (!OpenRead(key, path, k)) return false;
    std::vector<OsRegValue> values;
    std::vector<std::string> subkeys;
    if (OsRegListValues(k.Get(), values) != OsRegOk || OsRegListSubKeys(k.Get(), subkeys) != OsRegOk) return false;
    std::printf("\n%s\n", Out(FullName(key, path)).c_str());
    for (const OsRegValue& v : values) PrintValue(v);
    for (const std::string& s : subkeys) {
        // Below the root there is no path yet, and joining would give a leading backslash.
        std::string child = path.empty() ? s : path + "\\" + s;
        if (recurse) {
            if (!QueryKey(key, child, true)) return false;
        } else {
            if (&s == &subkeys.front()) std::printf("\n");
            std::printf("%s\n", Out(FullName(key, child)).c_str());
        }
    }
    return true;
}

int Query(const Options& o) {
    // /v and /ve contradict each other: one names a value, the other means the unnamed default
    // value.
    if (o.Words.size() != 1 || (o.HasV && o.VE)) return Usage();
    KeyName key;
    if (!ParseKey(o.Words[0], key)) return Fail("Invalid key name.");
    if (o.HasV || o.VE) {
        // With /ve the name stays empty, and that is how the default value is stored.
        std::string name;
        if (o.HasV && !OsUtf8ToGbk(o.V, name)) return Fail("Invalid value name.");
        OsRegKeyHandle k;
        if (!OpenRead(key, key.Path, k)) return Fail("The system was unable to find the specified registry key or value.");
        std::vector<OsRegValue> values;
        OsRegListValues(k.Get(), values);
        // Searching the list gives the value with its stored name, so the output shows that
        // spelling even if the user typed another letter case.
        for (const OsRegValue& v : values) {
            if (HiveFoldName(v.Name) == HiveFoldName(name)) {
                std::printf("\n%s\n", Out(FullName(key, key.Path)).c_str());
                PrintValue(v);
                std::printf("\n");
                return 0;
            }
        }
        return Fail("The system was unable to find the specified registry key or value.");
    }
    if (!QueryKey(key, key.Path, o.S)) return Fail("The system was unable to find the specified registry key or value.");
    std::printf("\n");
    return 0;
}

bool ParseHex(const std::string& text, std::string& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // Both characters are checked as well, because sscanf alone would also take " 1" or "+1"
        // as a hex number.
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1 || !isxdigit(static_cast<unsigned char>(text[i])) ||
            !isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        out += static_cast<char>(value);
    }
    return true;
}

// Accepts decimal or 0x numbers up to 0xFFFFFFFF. The base is fixed, so "010" is ten and not octal
// eight. A bare "0x" is too short for the prefix rule and fails as decimal, because the x is left
// over.
bool ParseNumber(const std::string& text, uint32_t& n) {
    if (text.empty()) return false;
    const char* p = text.c_str();
    int base = 10;
    if (text.size() > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(p, &end, base);
    // strtoull takes a minus sign and wraps the value round, so a leading sign is refused here. A
    // character left unread, a range error or more than 32 bits also fails.
    if (*p == '-' || *p == '+' || *end || errno || v > 0xFFFFFFFFull) return false;
    n = static_cast<uint32_t>(v);
    return true;
}

// Works in three stages: check and convert the data, ask before overwriting, then write key and
// value in one batch. Without /v or /ve only the key is created, and no value is written.
int Add(const Options& o) {
    if (o.Words.size() != 1 || (o.HasV && o.VE)) return Usage();
    KeyName key;
    if (!ParseKey(o.Words[0], key)) return Fail("Invalid key name.");
    // Everything is checked before anything is written: a failing add
    // changes nothing, not even by creating its key.
    std::string name, data, given = o.D;
    // An empty name after /v is allowed and means the default value, as /ve does; HiveNameUsable
    // is asked only about real names.
    if (o.HasV && (!OsUtf8ToGbk(o.V, name) || (!name.empty() && !HiveNameUsable(name))))
        return Fail("Invalid value name.");
    // Standard input is read only if a value will be written, and before the overwrite question:
    // piped input therefore needs the data on its first line and the answer on its second.
    if (o.HasD && o.D == "-" && (o.HasV || o.VE) && !ReadSecret(given)) return Fail("No data on standard input.");
    std::string type = o.HasT ? Upper(o.T) : "REG_SZ";
    uint32_t t = 0;
    if (type == "REG_SZ") {
        t = OsRegTypeText;
        if (!OsUtf8ToGbk(given, data)) return Fail("The data cannot be written as GBK text.");
        // Registry text is stored with its ending NUL, so "abc" takes four bytes.
        data += '\0';
    } else if (type == "REG_DWORD") {
        t = OsRegTypeNumber;
        uint32_t n = 0;
        // Without /d the number is 0, just as REG_SZ and REG_BINARY start from empty data.
        if (o.HasD && !ParseNumber(given, n)) return Fail("Invalid number for REG_DWORD.");
        data.assign(4, '\0');
        // Lowest byte first, the order ShowData reads back: 300 is 0x12C and is stored as 2C 01 00
        // 00.
        for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    } else if (type == "REG_BINARY") {
        t = OsRegTypeBinary;
        if (!ParseHex(given, data)) return Fail("Invalid hexadecimal data for REG_BINARY.");
    } else {
        return Fail("Unsupported type; use REG_SZ, REG_DWORD or REG_BINARY.");
    }
    if ((o.HasV || o.VE) && ProductTextWithControl(key.Path, name, t, data))
        return Fail("The data holds a control character (such as CR or LF), which this value cannot carry; "
                    "nothing was written.");
    // A known value of another type than the client reads would be misread
    // (a Count given as text reads as a number of 49 accounts).
    std::string subKey;
    if (o.HasV && ProductSubKey(key.Path, subKey)) {
        const KnownValue* known = FindKnownValue(subKey, name);
        // This has to come before sealing, which turns a password's type from text into binary:
        // the check is on the type the user gave.
        if (known && !KnownTypeAccepted(*known, t))
            return Fail(std::string(known->Name) + " is a " + known->TypeName + " value: give /t " +
                        known->TypeName + ". Nothing was written.");
    }
    if ((o.HasV || o.VE) && !SealIfProductPassword(key.Path, name, t, data))
        return Fail("The password cannot be sealed; nothing was written.");
    OsRegKeyHandle existing;
    if ((o.HasV || o.VE) && !o.F && OpenRead(key, key.Path, existing)) {
        uint32_t size = 0, oldType = 0;
        // With no data buffer the call only finds out whether the value exists. A key that cannot
        // be opened has nothing to overwrite, so no question is asked.
        if (OsRegQueryValue(existing.Get(), name, &oldType, nullptr, &size) == OsRegOk &&
            !Confirm("Value " + (name.empty() ? std::string("(Default)") : Out(name)) + " exists, overwrite")) {
            std::printf("The operation was cancelled by the user.\n");
            return 1;
        }
    }
    existing.Reset();
    // The key and its value reach the hive as one change.
    OsRegBatch batch;
    OsRegKey raw = nullptr;
    if (OsRegCreateKey(key.Root, key.Path, raw) != OsRegOk) return Fail("Access is denied or the hive cannot be read.");
    OsRegKeyHandle k(raw);
    NoteProductKeyWrite(key.Hive, key.Path);
    if ((o.HasV || o.VE) &&
        OsRegSetValue(k.Get(), name, t, data.data(), static_cast<uint32_t>(data.size())) != OsRegOk) {
        // The key may have been created a few lines above in this same batch; cancelling keeps it
        // from being written without its value.
        OsRegCancelBatch();
        return Fail("The value could not be written.");
    }
    if (batch.End() != OsRegOk) return Fail(NotWritten);
    std::printf("%s\n", Done);
    return 0;
}

int Delete(const Options& o) {
    // The three switches are added up as 0 or 1, so at most one of them may be given; with none,
    // the whole key is deleted.
    if (o.Words.size() != 1 || (o.HasV + o.VE + o.VA) > 1) return Usage();
    KeyName key;
    if (!ParseKey(o.Words[0], key)) return Fail("Invalid key name.");
    NoteProductKeyWrite(key.Hive, key.Path);
    const char* missing = "The system was unable to find the specified registry key or value.";
    if (!o.HasV && !o.VE && !o.VA) {
        if (key.Path.empty()) return Fail("A root key cannot be deleted.");
        // Opened before the question, so that nobody is asked to confirm deleting a key that is
        // not there.
        OsRegKeyHandle probe;
        if (!OpenRead(key, key.Path, probe)) return Fail(missing);
        if (!o.F && !Confirm("Permanently delete the registry key " + Out(FullName(key, key.Path)))) {
            std::printf("The operation was cancelled by the user.\n");
            return 0;
        }
        if (OsRegDeleteTree(key.Root, key.Path) != OsRegOk) return Fail("The key could not be deleted.");
        std::printf("%s\n", Done);
        return 0;
    }
    OsRegKey raw = nullptr;
    if (OsRegOpenKey(key.Root, key.Path, OsRegAccess::ReadWrite, raw) != OsRegOk) return Fail(missing);
    OsRegKeyHandle k(raw);
    // The names are collected first and deleted later, so the list being walked does not change
    // during the deletion.
    std::vector<std::string> names;
    if (o.VA) {
        std::vector<OsRegValue> values;
        OsRegListValues(k.Get(), values);
        for (const OsRegValue& v : values) names.push_back(v.Name);
    } else {
        std::string name;
        if (o.HasV && !OsUtf8ToGbk(o.V, name)) return Fail("Invalid value name.");
        uint32_t size = 0, type = 0;
        // Looks only for the value's existence, so a missing one is reported before the question
        // is asked.
        if (OsRegQueryValue(k.Get(), name, &type, nullptr, &size) != OsRegOk) return Fail(missing);
        names.push_back(name);
    }
    // names[0] is read only without /va, where exactly one name was added above; with /va the list
    // may be empty.
    if (!o.F && !Confirm(o.VA ? "Delete all values under the registry key " + Out(FullName(key, key.Path))
                              : "Delete the registry value " + (names[0].empty() ? std::string("(Default)") : Out(names[0])))) {
        std::printf("The operation was cancelled by the user.\n");
        return 0;
    }
    // One batch for all names: if a deletion fails half way through /va, the cancel also drops the
    // ones before it.
    OsRegBatch batch;
    for (const std::string& n : names) {
        if (OsRegDeleteValue(k.Get(), n) != OsRegOk) {
            OsRegCancelBatch();
            return Fail("The value could not be deleted.");
        }
    }
    if (batch.End() != OsRegOk) return Fail(NotWritten);
    std::printf("%s\n", Done);
    return 0;
}

// An import is one change: both hives are locked and read first, every
// section is applied in memory, and only a complete result is written.
struct ImportHive {
    HiveFiles Files;
    HiveLock Lock;
    HiveData Data;
    bool Open = false;
    bool Changed = false;
};

// Applies one section to the hive in memory and writes no file. On false, data may be half
// changed, so the caller has to give up the import; why then holds the reason. changed is only
// ever set, never cleared, as it gathers the result of all sections.
bool ApplySection(const RegFileSection& s, HiveData& data, bool& changed, size_t& keyBytes, std::string& why) {
    std::vector<std::string> parts;
    if (!HiveSplitPath(s.Path, parts)) {
        why = "unusable key name " + Out(s.Path);
        return false;
    }
    // The path is put together again from its parts, so the later checks and the hive see one
    // uniform form.
    std::string path;
    for (const std::string& p : parts) path += (path.empty() ? "" : "\\") + p;
    if (s.DeleteKey) {
        if (path.empty()) {
            why = "a root key cannot be deleted";
            return false;
        }
        // EraseTree must stand on the left: with "changed ||" first, an earlier change would
        // short-circuit the call and the key would stay.
        changed = data.EraseTree(path) || changed;
        return true;
    }
    bool created = false;
    HiveKey& key = data.Create(path, &created, &keyBytes);
    changed = changed || created;
    // The count runs on over all sections of the hive, so many small sections cannot pass the
    // limit together. Stopping here also avoids building the whole tree before the size check in
    // Import.
    if (keyBytes > HiveMaxBytes) {
        why = "the keys it names would take more than 16 MB, which no reader accepts";
        return false;
    }
    for (const RegFileValue& v : s.Values) {
        uint32_t type = v.Value.Type;
        // A copy, because sealing may replace both type and bytes while the parsed section stays
        // as it was.
        std::string bytes = v.Value.Data;
        if (!v.Value.Name.empty() && !HiveNameUsable(v.Value.Name)) {
            why = "unusable value name";
            return false;
        }
        if (!v.Delete && ProductTextWithControl(path, v.Value.Name, type, bytes)) {
            why = "a value holds a control character (such as CR or LF) it cannot carry";
            return false;
        }
        if (!v.Delete && !SealIfProductPassword(path, v.Value.Name, type, bytes)) {
            why = "a password cannot be sealed";
            return false;
        }
        // Looked up afresh for each value, since erasing or adding below can move the elements and
        // leave an older pointer invalid. A name given twice in a section finds its first entry,
        // so the later one wins.
        OsRegValue* found = key.FindValue(v.Value.Name);
        if (v.Delete) {
            if (found) {
                // The pointer's distance from the start of the array turns it into the iterator
                // that erase needs.
                key.Values.erase(key.Values.begin() + (found - key.Values.data()));
                changed = true;
            }
        } else if (found) {
            // Compared before the assignment; afterwards they would always be equal. Importing the
            // values a hive already has leaves changed false, and Import then does not write the
            // file.
            changed = changed || found->Type != type || found->Data != bytes;
            found->Type = type;
            found->Data = bytes;
        } else {
            key.Values.push_back(OsRegValue{v.Value.Name, type, bytes});
            changed = true;
        }
    }
    return true;
}

int Import(const Options& o) {
    if (o.Words.size() != 1) return Usage();
    std::ifstream in(o.Words[0], std::ios::binary);
    if (!in) return Fail("The file " + o.Words[0] + " cannot be read.");
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::vector<RegFileSection> sections;
    std::string error;
    if (!ParseRegText(buffer.str(), true, sections, &error)) return Fail("The file is not a REGEDIT4 file: " + error);
    // The order matches the hive numbers, 0 for HKLM and 1 for HKCU, so the index can be given to
    // HivePaths.
    const char* const roots[2] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};
    ImportHive hives[2];
    // Locks in one order, so that two imports cannot wait for each other.
    for (int h = 0; h < 2; ++h) {
        bool used = false;
        for (const RegFileSection& s : sections) used = used || s.Root == roots[h];
        // A hive that the file does not mention is neither locked nor read, so trouble with it
        // cannot stop the import.
        if (!used) continue;
        ImportHive& hive = hives[h];
        hive.Files = HivePaths(h);
        if (hive.Lock.Acquire(hive.Files) != OsRegOk ||
            LoadHiveFile(hive.Files, roots[h], hive.Data) != OsRegOk)
            return Fail("Error accessing the registry: the hive " + hive.Files.File + " cannot be read; nothing was imported.");
        hive.Open = true;
    }
    // One running count for each hive, handed to ApplySection with every section.
    size_t keyBytes[2] = {0, 0};
    for (const RegFileSection& s : sections) {
        int h = s.Root == roots[0] ? 0 : 1;
        std::string why;
        if (!ApplySection(s, hives[h].Data, hives[h].Changed, keyBytes[h], why))
            return Fail("Error accessing the registry: " + why + "; nothing was imported.");
    }
    // Only what every reader reads back: checked for both before either is written.
    std::string texts[2];
    for (int h = 0; h < 2; ++h) {
        if (!hives[h].Open || !hives[h].Changed) continue;
        texts[h] = FormatHive(hives[h].Data, roots[h]);
        if (texts[h].size() > HiveMaxBytes)
            return Fail("Error accessing the registry: the hive " + hives[h].Files.File +
                        " would be larger than 16 MB, which no reader accepts; nothing was imported.");
    }
    for (int h = 0; h < 2; ++h) {
        if (hives[h].Open && hives[h].Changed && WriteHiveFile(hives[h].Files, roots[h], hives[h].Data) != OsRegOk)
            return Fail("Error accessing the registry: the hive " + hives[h].Files.File + " cannot be written.");
    }
    // Reached only after the writes, so a refused import asks no running client to reload.
    for (const RegFileSection& s : sections) NoteProductKeyWrite(s.Root == roots[0] ? 0 : 1, s.Path);
    std::printf("%s\n", Done);
    return 0;
}

int Export(const Options& o) {
    if (o.Words.size() != 2) return Usage();
    KeyName key;
    if (!ParseKey(o.Words[0], key)) return Fail("Invalid key name.");
    // One consistent version of the hive, read the way the registry reads it.
    HiveData data;
    if (LoadHiveFile(HivePaths(key.Hive), key.RootName.c_str(), data) != OsRegOk)
        return Fail("The hive file cannot be read.");
    // The key is looked up before the overwrite question and before the output file is opened, so
    // a mistyped key leaves an existing file as it was.
    HiveKey* found = data.Find(key.Path);
    if (!found) return Fail("The system was unable to find the specified registry key or value.");
    const std::string& file = o.Words[1];
    if (!o.Y && access(file.c_str(), F_OK) == 0 && !Confirm("File " + file + " already exists. Overwrite")) {
        std::printf("The operation was cancelled by the user.\n");
        return 0;
    }
    // The path comes from the key found, not from the command line, so the export does not depend
    // on the letter case typed.
    std::string text = FormatHive(data, key.RootName.c_str(), found->Path);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered data may be written only now; a full disk can show
    // up first at this point.
    out.close();
    if (!out) return Fail("The file " + file + " cannot be written.");
    std::printf("%s\n", Done);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // It may hold a password in memory: no core dump of it.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    if (argc < 2) return Usage();
    std::string verb = Upper(argv[1]);
    // These are compared as whole arguments, before ParseOptions, which would take them for
    // ordinary words.
    if (verb == "--HELP" || verb == "-H" || verb == "/?") return PrintRegHelp();
    Options o;
    if (!ParseOptions(argc, argv, 2, o)) return Usage();
    // Returns before the code for the writing verbs, since a query has nothing to tell a running
    // client.
    if (verb == "QUERY") return Query(o);
    // A running client takes what was written (even in part) before its next pass.
    int code = -1;
    if (verb == "ADD") code = Add(o);
    if (verb == "DELETE") code = Delete(o);
    if (verb == "IMPORT") code = Import(o);
    // The verbs return 0 or 1, so -1 still standing here means that none of the three writing
    // verbs was given.
    if (code >= 0) {
        // Called after failures as well; it sends nothing unless a write to the product key was
        // noted. Its result is not used, because having no client running is no error.
        TellRunningInstance();
        return code;
    }
    if (verb == "EXPORT") return Export(o);
    return Usage();
}
