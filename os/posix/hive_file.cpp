// The REGEDIT4 text form of a hive: parsing (strict, so a damaged file is
// recognised and left alone) and writing.
#include "os/posix/hive_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "os/charset.h"

// Turns REGEDIT4 text into a sorted map of registry keys and back again. ParseRegText cuts the
// text into sections of values, ParseHive files them through HiveData::Create, which also adds
// missing parents, and FormatHive walks the map in order to write it out. Keys are looked up by
// case-folded path, while HiveKey::Path keeps the spelling they were created with. HivePathLess
// keeps a key's whole subtree contiguous in the map, and EraseTree depends on that. Create and
// EraseTree renew the Id whenever they change the set of keys, so that pointers kept by callers
// can be recognised as stale.
std::string HiveFoldName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Control bytes have to stay out for two reasons: a line feed would end the line in the text form,
// and HivePathLess ranks the backslash as 1, which must sort below every byte a name can hold.
bool HiveNameUsable(const std::string& name) {
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return OsIsValidGbk(name);
}

// An empty path is the root and gives no parts. "a\b\" gives a and b, while "\a" fails because its
// first part is empty. On failure parts may already hold the names read so far, so use it only
// after true.
bool HiveSplitPath(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    if (path.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        bool last = end == std::string::npos;
        std::string part = path.substr(start, last ? std::string::npos : end - start);
        if (part.empty()) {
            // A trailing backslash is harmless; an empty part elsewhere is not.
            if (!(end == path.size() - 1 && start > 0) && !(last && start > 0)) return false;
        } else {
            if (!HiveNameUsable(part) || part.size() > HiveMaxNameBytes || parts.size() >= HiveMaxDepth) return false;
            parts.push_back(part);
        }
        if (last || end == path.size() - 1) return true;
        start = end + 1;
    }
}

// Must agree with HiveFoldName: ParseHive finds duplicate values by folded name and FindValue
// finds them with this comparison. Comparing in place avoids building two folded copies for each
// value tested.
bool HiveSameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

OsRegValue* HiveKey::FindValue(const std::string& name) {
    // The cast only takes off the const added in this same line. The pointer refers into Values,
    // so it is invalid once that vector grows or loses elements.
    return const_cast<OsRegValue*>(static_cast<const HiveKey*>(this)->FindValue(name));
}

const OsRegValue* HiveKey::FindValue(const std::string& name) const {
    for (const OsRegValue& v : Values) {
        if (HiveSameName(v.Name, name)) return &v;
    }
    return nullptr;
}

bool HivePathLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    // Paths share long prefixes: equal bytes are skipped eight at a time;
    // the first byte that differs decides.
    size_t i = 0;
    // The words are compared only for equality, so the machine's byte order does not matter. When
    // they differ, i stays at the start of that block and the loop below finds the deciding byte;
    // it also handles a tail shorter than eight bytes.
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    for (; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // The backslash counts as 1, lower than any byte allowed in a name. Thus "a\b" sorts
        // before "a b"; with its real value 0x5c it would come after the space 0x20, and "a b"
        // would stand between "a" and its subkeys.
        unsigned char ca = a[i] == '\\' ? 1 : static_cast<unsigned char>(a[i]);
        unsigned char cb = b[i] == '\\' ? 1 : static_cast<unsigned char>(b[i]);
        return ca < cb;
    }
    // With one path a prefix of the other, the shorter comes first, which puts a parent ahead of
    // its subkeys.
    return a.size() < b.size();
}

uint64_t HiveData::NextId() {
    // One counter serves every HiveData in the process, so two sets of keys do not get the same
    // number, and a pointer remembered under one id cannot be taken for a key of another set.
    static std::atomic<uint64_t> next{1};
    return next++;
}

// The argument must already be folded; a path with capitals would find nothing. Callers that hold
// the folded form save folding it again.
const HiveKey* HiveData::FindFolded(const std::string& folded) const {
    auto it = Keys.find(folded);
    return it == Keys.end() ? nullptr : &it->second;
}

const HiveKey* HiveData::Find(const std::string& path) const { return FindFolded(HiveFoldName(path)); }

HiveKey* HiveData::Find(const std::string& path) {
    auto it = Keys.find(HiveFoldName(path));
    if (it != Keys.end()) return &it->second;
    // Asking for the root creates it when missing, so this overload does not return null for an
    // empty path. That creation also changes Id.
    if (path.empty()) return &Create(std::string());
    return nullptr;
}

HiveKey& HiveData::Create(const std::string& path, bool* created, size_t* added) {
    if (created) *created = false;
    // Most keys asked for exist already.
    auto existing = Keys.find(HiveFoldName(path));
    if (existing != Keys.end()) return existing->second;
    // Renewed before the map is touched; lookups that end at the return above leave the id, and so
    // any kept pointers, valid.
    Id = NextId();
    std::vector<std::string> parts;
    HiveSplitPath(path, parts);
    // The canonical path, folded once; each parent's is a prefix of it.
    std::string canonical;
    // The length of the canonical path after each part: for "A\Bc" these are 1 and 4. Folding
    // replaces bytes one for one, so the same lengths cut the folded path into the map keys "a"
    // and "a\bc".
    std::vector<size_t> ends;
    for (const std::string& part : parts) {
        canonical += (canonical.empty() ? "" : "\\") + part;
        ends.push_back(canonical.size());
    }
    const std::string folded = HiveFoldName(canonical);
    // The root always exists.
    auto root = Keys.find(std::string());
    if (root == Keys.end()) root = Keys.emplace(std::string(), HiveKey{}).first;
    // The nearest parent that exists, found from below: a key's parent
    // usually does, and each lookup costs the path's length.
    size_t have = parts.size();
    // The root is the starting point if no nearer parent turns up. With only "a" present and
    // "A\B\C" wanted, have falls from 3 to 1 and the loop below creates two keys.
    HiveKey* key = &root->second;
    while (have > 0) {
        auto it = Keys.find(folded.substr(0, ends[have - 1]));
        if (it != Keys.end()) {
            key = &it->second;
            break;
        }
        --have;
    }
    for (size_t i = have; i < parts.size(); ++i) {
        // Keep the spelling of existing parents.
        HiveKey fresh;
        // Built from the parent's stored path, not from the caller's: below an existing
        // "Software", a request for "SOFTWARE\New" is stored as "Software\New".
        fresh.Path = key->Path.empty() ? parts[i] : key->Path + "\\" + parts[i];
        // Whole paths are counted, parents included: adding "A\B" and "A\B\C" below "A" counts 3 +
        // 5 = 8 bytes.
        if (added) *added += fresh.Path.size();
        key = &Keys.emplace(folded.substr(0, ends[i]), std::move(fresh)).first->second;
        if (created) *created = true;
    }
    return *key;
}

bool HiveData::EraseTree(const std::string& path) {
    std::string folded = HiveFoldName(path);
    auto it = Keys.find(folded);
    if (it == Keys.end()) return false;
    Id = NextId();
    // The backslash at the end keeps siblings with a longer name: erasing "a\b" removes "a\b\c"
    // but stops at "a\bc". One forward walk is enough because the map order puts the subtree right
    // behind its key.
    std::string below = folded + "\\";
    while (it != Keys.end() && (it->first == folded || it->first.compare(0, below.size(), below) == 0)) {
        it = Keys.erase(it);
    }
    return true;
}

// Gives direct children only, in map order and in their stored spelling. For "a", the key "a\b"
// counts, while "a\b\c" is skipped because another backslash follows the prefix. An absent key
// gives an empty list, the same as a key without subkeys.
std::vector<std::string> HiveData::SubKeyNames(const std::string& path) const {
    std::vector<std::string> names;
    std::string folded = HiveFoldName(path);
    std::string below = folded.empty() ? std::string() : folded + "\\";
    for (const auto& [k, key] : Keys) {
        if (k.empty() || k.size() <= below.size() || k.compare(0, below.size(), below) != 0) continue;
        if (k.find('\\', below.size()) != std::string::npos) continue;
        size_t slash = key.Path.find_last_of('\\');
        names.push_back(slash == std::string::npos ? key.Path : key.Path.substr(slash + 1));
    }
    return names;
}

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Call only after IsHex has accepted c: whatever is neither a digit nor a lower-case letter up to
// f is treated as a capital.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the sequence length: 0xE4 >> 4 is 14, so three
        // bytes. A continuation byte in first place matches no case, gives 0 and fails.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        i += n;
    }
    return true;
}

bool ToGbk(const std::string& utf8, std::string& gbk) {
    if (!ValidUtf8(utf8)) return false;
    return OsUtf8ToGbk(utf8, gbk);
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        char c = s[pos++];
        if (c == '"') return true;
        // A backslash escapes only another backslash or a quote; before any other character it
        // stands for itself and is kept.
        if (c == '\\' && pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
            out += s[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

// The reverse of ReadQuoted. Escaping comes after the conversion because the second byte of a GBK
// character can be 0x5c, the backslash; in UTF-8 that byte value occurs only as the character
// itself.
std::string Quote(const std::string& gbk) {
    std::string utf8 = OsGbkToUtf8(gbk);
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void SkipSpace(const std::string& s, size_t& pos) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
}

// Each item needs exactly two digits, so "1,2" fails, and so does a comma with nothing behind it.
// An empty list is valid and gives empty data, which lets a zero-length value survive being
// written and read.
bool ParseHexBytes(const std::string& s, size_t pos, std::string& out) {
    out.clear();
    SkipSpace(s, pos);
    if (pos == s.size()) return true;
    for (;;) {
        SkipSpace(s, pos);
        if (pos + 2 > s.size() || !IsHex(s[pos]) || !IsHex(s[pos + 1])) return false;
        out += static_cast<char>(HexValue(s[pos]) * 16 + HexValue(s[pos + 1]));
        pos += 2;
        SkipSpace(s, pos);
        if (pos == s.size()) return true;
        if (s[pos] != ',') return false;
        ++pos;
    }
}

// The data after "=": a quoted text, dword:, hex:, hex(n): or "-".
bool ParseData(const std::string& s, size_t pos, RegFileValue& v) {
    SkipSpace(s, pos);
    if (pos < s.size() && s[pos] == '"') {
        std::string utf8, gbk;
        if (!ReadQuoted(s, pos, utf8)) return false;
        SkipSpace(s, pos);
        if (pos != s.size() || !ToGbk(utf8, gbk)) return false;
        v.Value.Type = OsRegTypeText;
        // The closing NUL is part of the stored data: "ab" becomes three bytes. QuotableText
        // demands the same NUL before it lets a text go out in quotes.
        v.Value.Data = gbk + '\0';
        return true;
    }
    std::string rest = s.substr(pos);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    if (rest == "-") {
        v.Delete = true;
        return true;
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        std::string digits = rest.substr(6);
        // Eight hex digits fill 32 bits, so the sum below cannot overflow. Fewer digits are
        // accepted.
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t n = 0;
        for (char c : digits) {
            if (!IsHex(c)) return false;
            n = n * 16 + static_cast<uint32_t>(HexValue(c));
        }
        v.Value.Type = OsRegTypeNumber;
        v.Value.Data.assign(4, '\0');
        // Stored lowest byte first whatever the machine: dword:1a becomes 1a 00 00 00. FormatHive
        // puts the number together in the same order.
        for (int i = 0; i < 4; ++i) v.Value.Data[i] = static_cast<char>((n >> (8 * i)) & 0xff);
        return true;
    }
    if (rest.compare(0, 4, "hex:") == 0) {
        v.Value.Type = OsRegTypeBinary;
        return ParseHexBytes(rest, 4, v.Value.Data);
    }
    if (rest.compare(0, 4, "hex(") == 0) {
        size_t close = rest.find("):", 4);
        // The type's digits start at index 4, so a close of at most 12 allows eight of them, again
        // what fits in 32 bits; "hex(7):" has its close at 5.
        if (close == std::string::npos || close == 4 || close > 12) return false;
        uint32_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            if (!IsHex(rest[i])) return false;
            type = type * 16 + static_cast<uint32_t>(HexValue(rest[i]));
        }
        v.Value.Type = type;
        return ParseHexBytes(rest, close + 2, v.Value.Data);
    }
    return false;
}

bool Fail(std::string* error, int line, const char* why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
}

// A text goes out in quotes only when it reads back byte for byte: one
// trailing NUL, no control characters, GBK that survives the round trip.
bool QuotableText(const std::string& data) {
    if (data.empty() || data.back() != '\0') return false;
    std::string text = data.substr(0, data.size() - 1);
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    if (!OsIsValidGbk(text)) return false;
    std::string back;
    return OsUtf8ToGbk(OsGbkToUtf8(text), back) && back == text;
}

std::string HexList(const std::string& data) {
    static const char Digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 3);
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (i) out += ',';
        out += Digits[c >> 4];
        out += Digits[c & 15];
    }
    return out;
}

}  // namespace

// On failure sections holds what was read before the bad line, so callers must look at the result
// first. The error names the line counted from 1; for continued hex data that is the line where
// the value starts.
bool ParseRegText(const std::string& input, bool allowDeletes, std::vector<RegFileSection>& sections,
                  std::string* error) {
    sections.clear();
    std::string text = input;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    bool header = false;
    RegFileSection* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        int lineNo = static_cast<int>(i + 1);
        // Each line is read once: taken, not copied.
        std::string line = std::move(lines[i]);
        size_t lead = 0;
        SkipSpace(line, lead);
        line.erase(0, lead);
        if (line.empty() || line[0] == ';') continue;
        if (!header) {
            if (line != "REGEDIT4") return Fail(error, lineNo, "missing REGEDIT4 header");
            header = true;
            continue;
        }
        if (line[0] == '[') {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
            if (line.size() < 2 || line.back() != ']') return Fail(error, lineNo, "unterminated key line");
            std::string name = line.substr(1, line.size() - 2);
            RegFileSection section;
            if (!name.empty() && name[0] == '-') {
                if (!allowDeletes) return Fail(error, lineNo, "key deletion in a hive");
                section.DeleteKey = true;
                name.erase(0, 1);
            }
            std::string gbk;
            if (!ToGbk(name, gbk)) return Fail(error, lineNo, "key name is not GBK text");
            size_t slash = gbk.find('\\');
            section.Root = gbk.substr(0, slash);
            section.Path = slash == std::string::npos ? std::string() : gbk.substr(slash + 1);
            if (section.Root != "HKEY_LOCAL_MACHINE" && section.Root != "HKEY_CURRENT_USER")
                return Fail(error, lineNo, "unknown root key");
            std::vector<std::string> parts;
            if (!HiveSplitPath(section.Path, parts))
                return Fail(error, lineNo, "unusable key name (a name over 255 bytes, keys nested over 512 levels, or "
                                           "characters a name cannot hold)");
            // Adding a section may move the vector's contents, so current is taken afresh straight
            // after each push and does not outlive the next one.
            sections.push_back(section);
            current = &sections.back();
            continue;
        }
        if (line[0] != '"' && line[0] != '@') return Fail(error, lineNo, "unexpected line");
        if (!current) return Fail(error, lineNo, "value outside a key");
        // Hex data may continue over lines ending in a backslash.
        bool hex = line.find("=hex") != std::string::npos;
        // "hex:01,\" followed by "  02" is joined to "hex:01,02". A backslash on the very last
        // line has nothing to join, stays in place and makes ParseHexBytes fail.
        while (hex && !line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
            line.pop_back();
            std::string next = std::move(lines[++i]);
            size_t skip = 0;
            SkipSpace(next, skip);
            line += next.substr(skip);
        }
        RegFileValue v;
        size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else {
            std::string utf8;
            if (!ReadQuoted(line, pos, utf8)) return Fail(error, lineNo, "unterminated value name");
            if (!ToGbk(utf8, v.Value.Name)) return Fail(error, lineNo, "value name is not GBK text");
            // An empty quoted name is let through and means the same as '@': both leave Name
            // empty, and FormatHive writes such a value as '@'.
            if (!HiveNameUsable(v.Value.Name) && !v.Value.Name.empty())
                return Fail(error, lineNo, "unusable value name");
        }
        SkipSpace(line, pos);
        if (pos >= line.size() || line[pos] != '=') return Fail(error, lineNo, "missing '='");
        if (!ParseData(line, pos + 1, v)) return Fail(error, lineNo, "unreadable value data");
        if (v.Delete && !allowDeletes) return Fail(error, lineNo, "value deletion in a hive");
        if (current->DeleteKey) return Fail(error, lineNo, "value below a deleted key");
        current->Values.push_back(v);
    }
    // Reaching the end without a header means that only blank and comment lines were seen. A text
    // of nothing but white space passes as an empty hive; one holding just comments is refused.
    if (!header && !text.empty()) {
        bool blank = true;
        for (char c : text) blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
        if (!blank) return Fail(error, 1, "missing REGEDIT4 header");
    }
    return true;
}

// Whatever data held is dropped at once, and a failure can leave it empty or partly filled, so it
// counts only when the result is true. The root name must match exactly, case included.
bool ParseHive(const std::string& text, const char* rootName, HiveData& data, std::string* error) {
    data = HiveData{};
    std::vector<RegFileSection> sections;
    if (!ParseRegText(text, false, sections, error)) return false;
    // Where each value went, so that a later line with the same name
    // replaces it without a search through the key (hives may be large).
    std::unordered_map<const HiveKey*, std::unordered_map<std::string, size_t>> placed;
    // Counts the paths of created keys, not the text read. A single path of 512 one-letter names
    // takes 1023 bytes but implies 512 keys whose paths add up to 512 * 512 = 262144 bytes.
    size_t keyBytes = 0;
    for (RegFileSection& s : sections) {
        if (s.Root != rootName) {
            if (error) *error = "key outside " + std::string(rootName);
            return false;
        }
        HiveKey& key = data.Create(s.Path, nullptr, &keyBytes);
        // A short text can name deep keys whose parents add up: bounded, so
        // that reading stays in proportion to the file.
        if (keyBytes > HiveMaxBytes) {
            if (error) *error = "the keys it names take more than 16 MB";
            return false;
        }
        // A key's address can identify it here because std::map leaves its elements in place while
        // Create adds others. A key named by two sections gets the same index both times, so their
        // values merge.
        auto& index = placed[&key];
        for (RegFileValue& v : s.Values) {
            // The current size is the slot a new value will take. For "A", "B", "a" the third
            // finds slot 0 and replaces the first there, spelling included, leaving two values.
            auto [at, fresh] = index.emplace(HiveFoldName(v.Value.Name), key.Values.size());
            if (fresh) {
                key.Values.push_back(std::move(v.Value));
            } else {
                key.Values[at->second] = std::move(v.Value);
            }
        }
    }
    // Even an empty text ends with a root key in the map.
    data.Create(std::string());
    return true;
}

std::string FormatHive(const HiveData& data, const char* rootName, const std::string& path) {
    std::string out = "REGEDIT4\n";
    std::string folded = HiveFoldName(path);
    std::string below = folded.empty() ? std::string() : folded + "\\";
    for (const auto& [k, key] : data.Keys) {
        // With a path given, only that key and those below it pass; the backslash at the end of
        // below keeps "a\bc" out of the output for "a\b".
        if (!folded.empty() && k != folded && k.compare(0, below.size(), below) != 0) continue;
        // The bare root is only written when it holds values.
        if (k.empty() && key.Values.empty()) continue;
        out += "\n[" + OsGbkToUtf8(std::string(rootName) + (key.Path.empty() ? "" : "\\" + key.Path)) + "]\n";
        for (const OsRegValue& v : key.Values) {
            std::string line = v.Name.empty() ? std::string("@") : Quote(v.Name);
            line += '=';
            // A number whose data is not four bytes long cannot be written as dword: and goes to
            // the last branch, which keeps its type and its bytes.
            if (v.Type == OsRegTypeNumber && v.Data.size() == 4) {
                uint32_t n = 0;
                for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.Data[i]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", n);
                line += buf;
            } else if (v.Type == OsRegTypeText && QuotableText(v.Data)) {
                line += Quote(v.Data.substr(0, v.Data.size() - 1));
            } else if (v.Type == OsRegTypeBinary) {
                line += "hex:" + HexList(v.Data);
            } else {
                char buf[24];
                // The form for everything else, including texts that would not survive quoting:
                // type and bytes are written as they are, so ParseData restores both. The longest
                // prefix, with eight digits, is 14 characters and fits the buffer.
                std::snprintf(buf, sizeof buf, "hex(%x):", v.Type);
                line += buf + HexList(v.Data);
            }
            out += line + "\n";
        }
    }
    return out;
}
