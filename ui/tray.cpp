// The tray icon's states, the enable/disable bookkeeping and the pop-up menu.
#include "ui/tray.h"

#include <cstring>
#include <mutex>

#include "core/front_end.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"

// Keeps the tray icon in step with the program's state. Changes of look go through SetTrayState,
// which picks an icon and text by state, sends them to the shell, and on success has Tell record
// them and pass them to the front end. SetDisabled chooses the state from Disabled and
// FailureShown, and AddTrayIcon uses it to fill in an icon it has just added. ShowTrayMenu reads
// the same flags whenever the menu opens.
std::atomic<int32_t> FlashIcon{0};
std::atomic<int32_t> ToggleLabelId{IDS_MENU_DISABLE};

namespace {
std::mutex g_shownLock;
int32_t g_shownState = -1;
std::string g_shownTooltip;

void Tell(int32_t state, const char* tooltip) {
    {
        // The lock ends with this block, before TrayShown is called: the mutex is not recursive,
        // so a front end that calls ShownTrayState from there would otherwise deadlock.
        std::lock_guard<std::mutex> lock(g_shownLock);
        g_shownState = state;
        g_shownTooltip = tooltip ? tooltip : "";
    }
    CurrentFrontEnd().TrayShown(state, tooltip);
}
}  // namespace

int32_t ShownTrayState(std::string* tooltip) {
    std::lock_guard<std::mutex> lock(g_shownLock);
    if (tooltip) *tooltip = g_shownTooltip;
    return g_shownState;
}

void ResetTrayForTests() {
    FlashIcon = 0;
    ToggleLabelId = IDS_MENU_DISABLE;
}

OsNotifyIconRecord MakeTrayIconRecord(uint32_t window, uint32_t icon, const char* tooltip) {
    OsNotifyIconRecord record;
    // The zeroed record also ends the tooltip: an 80-byte text is cut to 63 bytes and the last
    // byte of szTip stays NUL.
    std::memset(&record, 0, sizeof record);
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = TRAY_ICON_ID;
    record.uFlags = OsNifMessageIconTip;
    record.uCallbackMessage = WM_TRAYNOTIFY;
    record.hIcon = icon;
    if (tooltip) {
        // The shell's field holds 63 bytes and the NUL.
        size_t n = std::strlen(tooltip);
        if (n > sizeof record.szTip - 1) n = sizeof record.szTip - 1;
        std::memcpy(record.szTip, tooltip, n);
    }
    return record;
}

// Takes over the icon handle: it is destroyed whether or not the shell accepted the request, so
// callers must not use it again.
int32_t TrayIconRequest(uint32_t window, uint32_t operation, uint32_t icon, const char* tooltip) {
    OsNotifyIconRecord record = MakeTrayIconRecord(window, icon, tooltip);
    int32_t result = OsShellNotifyIcon(operation, record);
    if (icon) OsDestroyTrayIcon(icon);
    return result;
}

void AddTrayIcon(uint32_t window) {
    // Adds a bare entry; the modify request that SetDisabled sends next supplies icon and text,
    // even if this add failed.
    TrayIconRequest(window, OsNimAdd, 0, nullptr);
    SetDisabled(window, -1);
}

void RemoveTrayIcon(uint32_t window) {
    if (TrayIconRequest(window, OsNimDelete, 0, nullptr)) Tell(-1, "");
}

void RefreshTrayIcon(uint32_t window) {
    int32_t show;
    {
        // Only the read needs the records lock; it is released before the shell is called.
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        show = Prefs.ShowTrayIcon;
    }
    if (show)
        AddTrayIcon(window);
    else
        RemoveTrayIcon(window);
}

void SetDisabled(uint32_t window, int32_t mode) {
    if (mode >= 0) Disabled = mode == 1 ? 1 : 0;
    // Disabled wins over a shown failure, and mode 2 clears Disabled just as 0 does.
    TrayState state = Disabled ? TrayDisabled : FailureShown ? TrayFailed : TrayEnabled;
    SetTrayState(window, state, nullptr);
}

TrayLook TrayLookOf(TrayState state) {
    if (state == TrayDefault) state = Disabled ? TrayDisabled : TrayEnabled;
    switch (state) {
        case TrayDisabled: return {IDI_DISABLED, IDS_TRAY_DISABLED};
        case TrayEnabled: return {IDI_ENABLED, IDS_TRAY_ENABLED};
        case TrayConnecting: return {IDI_CONNECTING, IDS_TRAY_CONNECTING};
        case TrayFailed: return {FlashIcon.load(), IDS_TRAY_FAILED};
        default: return {0, 0};
    }
}

void SetTrayState(uint32_t window, TrayState state, const char* tooltip) {
    // Set before the early return below, so the menu label is right even when no icon could be
    // loaded.
    ToggleLabelId = Disabled ? IDS_MENU_ENABLE : IDS_MENU_DISABLE;
    TrayLook look = TrayLookOf(state);
    // Declared out here because tooltip may point into it until the end of the function.
    std::string fallback;
    if (!tooltip) {
        fallback = look.TooltipId ? LoadText(look.TooltipId) : std::string();
        tooltip = fallback.c_str();
    }
    // No icon of that id (TrayFailed before the first flash): leave the tray as it is.
    uint32_t icon = look.IconId ? OsLoadTrayIcon(look.IconId) : 0;
    if (!icon) return;
    // TrayDefault is resolved so that Tell gets a concrete state.
    if (state == TrayDefault) state = Disabled ? TrayDisabled : TrayEnabled;
    if (TrayIconRequest(window, OsNimModify, icon, tooltip)) Tell(state, tooltip);
}

void ShowTrayMenu(uint32_t window) {
    // The window keeps receiving the icon's clicks while the menu is tracked;
    // one more right click must not open a second menu inside the first.
    static bool tracking = false;  // main thread only
    if (tracking) return;
    // Loaded fresh each time so the items reflect the state of this moment.
    OsMenu menu = OsLoadMenu(IDR_TRAY_MENU);
    if (!menu) return;
    tracking = true;
    OsMenuSetDefaultItem(menu, IDM_LOG);
    OsMenuSetItemEnabled(menu, IDM_AUTO_UPDATE, FailureShown != 0);
    OsMenuSetItemText(menu, IDM_DISABLE, LoadText(ToggleLabelId));
    // The front end may track the menu itself; when it returns false, the system's own tracking is
    // used.
    if (!CurrentFrontEnd().TrackTrayMenu(menu, window)) OsTrackTrayMenu(menu, window);
    tracking = false;
    OsDestroyMenu(menu);
}
