// The notification-area icon and its pop-up menu. Windows: the shell calls.
// POSIX: a headless tray that keeps the icon's state.
#pragma once
#include <cstdint>
#include <string>

// NIM_ADD, NIM_MODIFY, NIM_DELETE.
enum : uint32_t { OsNimAdd = 0, OsNimModify = 1, OsNimDelete = 2 };
// NIF_MESSAGE | NIF_ICON | NIF_TIP.
constexpr uint32_t OsNifMessageIconTip = 7;

// The first version of NOTIFYICONDATAA as a 32-bit program passes it: the
// handles are 32-bit words.
struct OsNotifyIconRecord {
    uint32_t cbSize;
    uint32_t hWnd;
    uint32_t uID;
    uint32_t uFlags;
    uint32_t uCallbackMessage;
    uint32_t hIcon;
    char szTip[64];
};
static_assert(sizeof(OsNotifyIconRecord) == 88, "first-version NOTIFYICONDATAA is 88 bytes");

// Shell_NotifyIconA; nonzero on success.
int32_t OsShellNotifyIcon(uint32_t operation, const OsNotifyIconRecord& record);
// A 16x16 image of the program's own icon resource, 0 when it cannot be loaded.
uint32_t OsLoadTrayIcon(int32_t iconId);
void OsDestroyTrayIcon(uint32_t icon);

// The program's menu resource; null when it cannot be loaded.
struct OsMenuObject;
using OsMenu = OsMenuObject*;
OsMenu OsLoadMenu(int32_t menuId);
void OsDestroyMenu(OsMenu menu);
// Item changes by command id.
void OsMenuSetDefaultItem(OsMenu menu, int32_t command);
void OsMenuSetItemEnabled(OsMenu menu, int32_t command, bool enabled);
void OsMenuSetItemText(OsMenu menu, int32_t command, const std::string& text);
// Shows the first pop-up of the menu at the mouse position, its right edge
// there and centred vertically, owned by window; returns when it closes. A
// chosen command reaches the window as a posted command.
void OsTrackTrayMenu(OsMenu menu, uint32_t window);
