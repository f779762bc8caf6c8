// The reload request goes over the instance socket as the hidden window's
// command IDM_RELOAD_SETTINGS.
#include "tools/reg/instance_notice.h"

#include "os/desktop_host.h"
#include "resources/resource.h"

namespace {
bool g_noted = false;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

void NoteProductKeyWrite(int hive, const std::string& path) {
    static const std::string Product = "software\\quillon inc\\skyvane";
    std::string p = Lower(path);
    if (hive != 0) return;
    // The key itself, a key below it, or a parent whose tree holds it.
    if (p.rfind(Product, 0) == 0 ? (p.size() == Product.size() || p[Product.size()] == '\\')
                                 : Product.rfind(p + "\\", 0) == 0 || p.empty())
        g_noted = true;
}

bool TellRunningInstance() {
    if (!g_noted) return false;
    g_noted = false;
    return OsDesktopPostToRunningInstance(IDM_RELOAD_SETTINGS);
}
