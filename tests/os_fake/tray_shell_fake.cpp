// Stands in for os/<system>/tray_shell.cpp in the test programs that link the
// OS fakes.
#include "os_fake/tray_shell_fake.h"

#include <atomic>
#include <cstring>
#include <string>

#include "os_fake/fake_log.h"
#ifndef _WIN32
#include "os/posix/headless_tray.h"
#endif

// Turns tray and menu calls into log lines, so a test can check what was called and in which
// order. No icon or menu state is kept beyond the id of the last loaded menu. Two switches steer
// it: one makes menu loads fail, the other runs test code while a menu is tracked.
struct OsMenuObject {
    int32_t Id;
};

namespace {
std::atomic<bool> g_menuLoads{true};
std::atomic<void (*)(OsMenu, uint32_t)> g_whileTracked{nullptr};
// The only menu: a later load overwrites the id behind a handle given out earlier, and destroying
// it frees nothing.
OsMenuObject g_menu{0};

std::string Number(int64_t n) { return std::to_string(n); }
}  // namespace

void SetFakeTrayMenuLoads(bool loads) { g_menuLoads = loads; }
void SetFakeTrayTracking(void (*whileTracked)(OsMenu, uint32_t)) { g_whileTracked = whileTracked; }
void ResetFakeTray() {
    g_menuLoads = true;
    g_whileTracked = nullptr;
}

int32_t OsShellNotifyIcon(uint32_t operation, const OsNotifyIconRecord& record) {
    // The length is bounded by the array, so a tip that fills szTip without a terminating zero is
    // not read past its end.
    std::string tip(record.szTip, strnlen(record.szTip, sizeof record.szTip));
    FakeOsLog("notify " + Number(operation) + " icon=" + Number(record.hIcon) + " tip=" + tip);
    return 1;
}

// 0 means not loaded: 128 gives 128, 129 gives 0.
uint32_t OsLoadTrayIcon(int32_t iconId) { return iconId >= 124 && iconId <= 128 ? static_cast<uint32_t>(iconId) : 0; }
void OsDestroyTrayIcon(uint32_t icon) { FakeOsLog("destroy-icon " + Number(icon)); }

OsMenu OsLoadMenu(int32_t menuId) {
    FakeOsLog("menu-load " + Number(menuId));
    // The load is logged before this, so a failed one leaves its line too.
    if (!g_menuLoads) return nullptr;
    g_menu.Id = menuId;
    return &g_menu;
}
void OsDestroyMenu(OsMenu) { FakeOsLog("menu-destroy"); }
void OsMenuSetDefaultItem(OsMenu, int32_t command) { FakeOsLog("menu-default " + Number(command)); }
void OsMenuSetItemEnabled(OsMenu, int32_t command, bool enabled) {
    FakeOsLog("menu-enable " + Number(command) + (enabled ? " 1" : " 0"));
}
void OsMenuSetItemText(OsMenu, int32_t command, const std::string& text) {
    FakeOsLog("menu-text " + Number(command) + " " + text);
}
void OsTrackTrayMenu(OsMenu menu, uint32_t window) {
    FakeOsLog("menu-track " + Number(window));
    // Read once, so a reset from another thread cannot null the pointer between test and call.
    // What the callback logs follows the menu-track line.
    if (auto whileTracked = g_whileTracked.load()) whileTracked(menu, window);
}

#ifndef _WIN32
// The Linux unit's headless tray: nothing shown, nothing kept.
std::string HeadlessTrayStatus() { return "icon 0 0 \nmenu \n"; }
void HeadlessTrayLine(int32_t, const char*) {}
std::vector<HeadlessMenuItem> HeadlessMenuItems(OsMenu) { return {}; }
#endif
