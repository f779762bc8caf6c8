// The notification-area icon, the tray pop-up menu and browser pages through
// the Windows shell.
#include "os/tray_shell.h"

#include <windows.h>
#include <shellapi.h>

#include <cstddef>

// Portable menu and icon handles are converted here into Win32 ones and passed to user32 and the
// shell. What a load function returns belongs to the caller until the matching destroy function,
// which ignores zero. Menu items are addressed by command id, never by position, so reordering the
// menu resource leaves these calls valid.
static_assert(offsetof(NOTIFYICONDATAA, szTip) == offsetof(OsNotifyIconRecord, szTip),
              "the record is the shell's first-version layout");
// With 4-byte handles, six 4-byte fields and a 64-character tip give 24 + 64 = 88.
// OsShellNotifyIcon depends on this match, as it reinterprets the record instead of converting it
// field by field.
static_assert(NOTIFYICONDATAA_V1_SIZE == sizeof(OsNotifyIconRecord), "88-byte record");

namespace {
HINSTANCE Self() { return GetModuleHandleA(nullptr); }
HMENU AsMenu(OsMenu menu) { return reinterpret_cast<HMENU>(menu); }
}  // namespace

int32_t OsShellNotifyIcon(uint32_t operation, const OsNotifyIconRecord& record) {
    // The shell takes a non-const pointer; the copy keeps the caller's record untouched.
    OsNotifyIconRecord copy = record;
    return Shell_NotifyIconA(operation, reinterpret_cast<NOTIFYICONDATAA*>(&copy)) ? 1 : 0;
}

uint32_t OsLoadTrayIcon(int32_t iconId) {
    if (iconId <= 0) return 0;
    HANDLE icon = LoadImageA(Self(), MAKEINTRESOURCEA(iconId), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    // Win32 handles carry only 32 significant bits, so the narrowing loses nothing. A failed load
    // becomes 0.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(icon));
}

void OsDestroyTrayIcon(uint32_t icon) {
    if (icon) DestroyIcon(reinterpret_cast<HICON>(static_cast<uintptr_t>(icon)));
}

OsMenu OsLoadMenu(int32_t menuId) { return reinterpret_cast<OsMenu>(LoadMenuA(Self(), MAKEINTRESOURCEA(menuId))); }

void OsDestroyMenu(OsMenu menu) {
    if (menu) DestroyMenu(AsMenu(menu));
}

void OsMenuSetDefaultItem(OsMenu menu, int32_t command) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    // MIIM_STATE replaces the whole state: the item also becomes enabled and unchecked.
    // OsMenuSetItemEnabled writes the same field, so the later of the two calls decides.
    info.fMask = MIIM_STATE;
    info.fState = MFS_DEFAULT;
    SetMenuItemInfoA(AsMenu(menu), static_cast<UINT>(command), FALSE, &info);
}

void OsMenuSetItemEnabled(OsMenu menu, int32_t command, bool enabled) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    info.fState = enabled ? 0 : (MFS_GRAYED | MFS_DISABLED);
    SetMenuItemInfoA(AsMenu(menu), static_cast<UINT>(command), FALSE, &info);
}

void OsMenuSetItemText(OsMenu menu, int32_t command, const std::string& text) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    // dwTypeData is a non-const pointer, hence a copy that lives until the call returns.
    std::string copy = text;
    info.dwTypeData = copy.data();
    info.cch = static_cast<UINT>(copy.size());
    SetMenuItemInfoA(AsMenu(menu), static_cast<UINT>(command), FALSE, &info);
}

void OsTrackTrayMenu(OsMenu menu, uint32_t window) {
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    POINT at{};
    GetCursorPos(&at);
    // In the foreground the menu closes when the user clicks elsewhere.
    SetForegroundWindow(owner);
    // A loaded menu is a bar, and only its first submenu can pop up. Without TPM_RETURNCMD the
    // choice reaches the owner as WM_COMMAND.
    TrackPopupMenuEx(GetSubMenu(AsMenu(menu), 0), TPM_RIGHTALIGN | TPM_VCENTERALIGN | TPM_VERTICAL, at.x, at.y,
                     owner, nullptr);
    // A menu of a notification-area icon closes properly the next time only
    // when its owner gets a message after the menu ended.
    PostMessageA(owner, WM_NULL, 0, 0);
}
