// A headless notification area for Linux: it keeps the icon, its tooltip and
// the last menu shown for whoever asks; the tray's changes of state are
// written one line each to standard error.
#include "os/tray_shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "os/charset.h"
#include "os/posix/headless_tray.h"
#include "resources/resource.h"

struct OsMenuObject {
    struct Item {
        int32_t Id;  // 0: separator
        std::string Text;
        bool Enabled;
        bool Default;
    };
    std::vector<Item> Items;
};

namespace {
std::mutex g_lock;
bool g_shown = false;
int32_t g_icon = 0;
std::string g_tooltip;
std::string g_menu;

void Tell(const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); }

std::string g_lastLine;  // under g_lock
}  // namespace

void HeadlessTrayLine(int32_t state, const char* tooltip) {
    static const char* const Names[] = {"disabled", "enabled", "enabled", "connecting", "failed"};
    std::string tip = tooltip ? OsGbkToUtf8(tooltip) : std::string();
    std::string line = std::string("tray: ") + (state >= 0 && state <= 4 ? Names[state] : "removed") +
                       (tip.empty() ? "" : " - " + tip);
    {
        // The two images of a flashing icon are one state: no line per flash.
        std::lock_guard<std::mutex> lock(g_lock);
        if (line == g_lastLine) return;
        g_lastLine = line;
    }
    Tell(line);
}

int32_t OsShellNotifyIcon(uint32_t operation, const OsNotifyIconRecord& record) {
    std::string tip(record.szTip, strnlen(record.szTip, sizeof record.szTip));
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (operation == OsNimAdd) {
            // Like the shell: adding an icon that is there already fails.
            if (g_shown) return 0;
            g_shown = true;
            g_icon = static_cast<int32_t>(record.hIcon);
            g_tooltip = tip;
        } else if (operation == OsNimModify) {
            if (!g_shown) return 0;
            g_icon = static_cast<int32_t>(record.hIcon);
            g_tooltip = tip;
        } else if (operation == OsNimDelete) {
            if (!g_shown) return 0;
            g_shown = false;
            g_icon = 0;
            g_tooltip.clear();
        } else {
            return 0;
        }
    }
    return 1;
}

// The icon "handle" is the resource id itself.
uint32_t OsLoadTrayIcon(int32_t iconId) {
    switch (iconId) {
        case IDI_ENABLED:
        case IDI_CONNECTING:
        case IDI_FAILED:
        case IDI_EMBLEM:
        case IDI_DISABLED: return static_cast<uint32_t>(iconId);
        default: return 0;
    }
}

void OsDestroyTrayIcon(uint32_t) {}

OsMenu OsLoadMenu(int32_t menuId) {
    if (menuId != IDR_TRAY_MENU) return nullptr;
    // Menu 106 as the Windows program's resources hold it.
    auto* menu = new OsMenuObject;
    menu->Items = {
#define MI_ENABLED true
#define MI_GRAYED false
#define MENU_ITEM(text, command, state) {command, text, state, false},
#define MENU_SEPARATOR() {0, "", true, false},
#include "resources/tray_menu.inc"
#undef MENU_ITEM
#undef MENU_SEPARATOR
#undef MI_ENABLED
#undef MI_GRAYED
    };
    return menu;
}

void OsDestroyMenu(OsMenu menu) { delete menu; }

namespace {
OsMenuObject::Item* Find(OsMenu menu, int32_t command) {
    if (!menu) return nullptr;
    for (auto& item : menu->Items)
        if (item.Id == command) return &item;
    return nullptr;
}
}  // namespace

void OsMenuSetDefaultItem(OsMenu menu, int32_t command) {
    if (auto* item = Find(menu, command)) item->Default = true;
}

void OsMenuSetItemEnabled(OsMenu menu, int32_t command, bool enabled) {
    if (auto* item = Find(menu, command)) item->Enabled = enabled;
}

void OsMenuSetItemText(OsMenu menu, int32_t command, const std::string& text) {
    if (auto* item = Find(menu, command)) item->Text = text;
}

// Nobody can pick an item here: the menu is recorded and closes at once.
void OsTrackTrayMenu(OsMenu menu, uint32_t) {
    if (!menu) return;
    std::string line;
    for (const auto& item : menu->Items) {
        if (!line.empty()) line += " | ";
        if (item.Id == 0) {
            line += "-";
            continue;
        }
        std::string text = OsGbkToUtf8(item.Text);
        line += item.Default ? "*" + text + "*" : item.Enabled ? text : "(" + text + ")";
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_menu = line;
    }
    Tell("menu: " + line);
}

std::vector<HeadlessMenuItem> HeadlessMenuItems(OsMenu menu) {
    std::vector<HeadlessMenuItem> items;
    if (!menu) return items;
    for (const auto& item : menu->Items) items.push_back({item.Id, item.Text, item.Enabled, item.Default});
    return items;
}

std::string HeadlessTrayStatus() {
    std::lock_guard<std::mutex> lock(g_lock);
    return "icon " + std::to_string(g_shown ? 1 : 0) + " " + std::to_string(g_icon) + " " + OsGbkToUtf8(g_tooltip) +
           "\nmenu " + g_menu + "\n";
}

