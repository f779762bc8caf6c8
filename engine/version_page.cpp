// Reading the version page and comparing version texts: the parts of the
// version check that see outside input, kept free of any I/O.
#include <cstdlib>
#include <cstring>

#include "engine/version_check.h"

namespace {
// One part of a version text: [begin, end) without the dots.
struct Part {
    const char* Begin = nullptr;
    const char* End = nullptr;
    bool Exists() const { return Begin != nullptr; }
    bool NonEmpty() const { return Begin && End > Begin; }
};

Part FirstPart(const char* text, const char* end) {
    const char* dot = static_cast<const char*>(std::memchr(text, '.', end - text));
    return Part{text, dot ? dot : end};
}

Part NextPart(const Part& part, const char* end) {
    if (!part.Exists() || part.End >= end) return Part{};  // no further "."
    return FirstPart(part.End + 1, end);
}

// The decimal number at the part's start, as atoi reads it, without its
// undefined overflow.
long long PartValue(const Part& part) {
    char digits[MaxVersionLength + 1] = {};
    std::memcpy(digits, part.Begin, part.End - part.Begin);
    return std::strtoll(digits, nullptr, 10);
}
}  // namespace

VersionPage ReadVersionPage(const char* reply) {
    VersionPage page;
    if (!reply) return page;
    static const char kVersion[] = "VERSION:";
    static const char kRemark[] = "REMARK:";
    const char* version = std::strstr(reply, kVersion);
    const char* remark = std::strstr(reply, kRemark);
    const char* remarkEnd = remark ? std::strstr(remark, "-->") : nullptr;
    if (version) {
        page.HasVersion = true;
        const char* start = version + sizeof kVersion - 1;
        const char* space = std::strchr(start, ' ');
        size_t length = space ? static_cast<size_t>(space - start) : std::strlen(start);
        page.Version.assign(start, length > MaxVersionLength ? MaxVersionLength : length);
    }
    if (remark && remarkEnd) {
        page.HasRemark = true;
        const char* start = remark + sizeof kRemark - 1;
        // "-->" was searched from "REMARK:" on and cannot begin inside it.
        page.Remark.assign(start, remarkEnd);
    }
    return page;
}

int CompareVersions(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    const char* aEnd = a + strnlen(a, MaxVersionLength);
    const char* bEnd = b + strnlen(b, MaxVersionLength);
    Part pa = FirstPart(a, aEnd);
    Part pb = FirstPart(b, bEnd);
    for (;;) {
        if (!pa.NonEmpty() || !pb.NonEmpty()) {
            if (pa.NonEmpty()) return 1;
            if (pb.NonEmpty()) return -1;
            return 0;
        }
        long long va = PartValue(pa);
        long long vb = PartValue(pb);
        if (va != vb) return va > vb ? 1 : -1;
        pa = NextPart(pa, aEnd);
        pb = NextPart(pb, bEnd);
        if (!pa.Exists()) return pb.NonEmpty() ? -1 : 0;
    }
}
