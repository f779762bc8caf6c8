// Placeholder filling for string-table texts and dotted addresses. The texts
// are filled by substitution rather than printf, so that no byte of a text
// can ever be read as another conversion.
#include "core/text_format.h"

#include "os/net.h"
#include "core/load_text.h"

std::string FormatText(const std::string& pattern, const char* first, const char* second) {
    const char* args[2] = {first, second};
    int next = 0;
    std::string out;
    out.reserve(pattern.size() + 64);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            const char* arg = next < 2 ? args[next] : nullptr;
            ++next;
            if (arg) out += arg;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string FormatTextId(int id, const char* first, const char* second) {
    return FormatText(LoadText(id), first, second);
}

std::string DottedText(uint32_t address) {
    char text[16];
    OsDottedAddress(address, text);
    return text;
}
