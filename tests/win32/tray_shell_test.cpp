// The tray's Windows side: the program's own icons at tray size, and menu
// 106 as ShowTrayMenu prepares it, read back from the real menu where a
// front end may show it itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/front_end.h"
#include "core/pass_state.h"
#include "os/tray_shell.h"
#include "resources/resource.h"
#include "ui/tray.h"

namespace {
TEST(TrayShell, ProgramIconsLoadAtTraySizeAndOthersDoNot) {
    for (int id : {IDI_ENABLED, IDI_CONNECTING, IDI_FAILED, IDI_DISABLED}) {
        SCOPED_TRACE(id);
        uint32_t icon = OsLoadTrayIcon(id);
        ASSERT_NE(icon, 0u);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(static_cast<uintptr_t>(icon)), &info));
        BITMAP bitmap{};
        GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, 16);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        OsDestroyTrayIcon(icon);
    }
    EXPECT_EQ(OsLoadTrayIcon(0), 0u);  // TrayFailed before the first flash
    EXPECT_EQ(OsLoadTrayIcon(999), 0u);
}

struct MenuSeen {
    bool logIsDefault = false;
    bool autoUpdateGrey = false;
    std::string toggleText;
    int shown = 0;
};
MenuSeen g_seen;

// Looks at the menu where the shell would show it.
class InspectingFrontEnd : public FrontEnd {
public:
    bool TrackTrayMenu(OsMenu menu, uint32_t) override;
};

bool InspectingFrontEnd::TrackTrayMenu(OsMenu menu, uint32_t) {
    HMENU handle = reinterpret_cast<HMENU>(menu);
    ++g_seen.shown;
    g_seen.logIsDefault = GetMenuState(handle, IDM_LOG, MF_BYCOMMAND) & MF_DEFAULT;
    g_seen.autoUpdateGrey = GetMenuState(handle, IDM_AUTO_UPDATE, MF_BYCOMMAND) & MF_GRAYED;
    char text[64] = {};
    GetMenuStringA(handle, IDM_DISABLE, text, sizeof text, MF_BYCOMMAND);
    g_seen.toggleText = text;
    return true;
}

TEST(TrayShell, MenuItemsFollowTheStateOnEveryShowing) {
    InspectingFrontEnd frontEnd;
    InstallFrontEnd(&frontEnd);
    struct Row {
        int disabled, failureShown;
        bool grey;
        const char* toggle;
    } rows[] = {{0, 0, true, "禁用"}, {0, 1, false, "禁用"}, {1, 0, true, "启用"}, {1, 1, false, "启用"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "disabled " << row.disabled << " failure " << row.failureShown);
        Disabled = row.disabled;
        FailureShown = row.failureShown;
        SetTrayState(0, TrayDefault, nullptr);
        g_seen = MenuSeen{};
        ShowTrayMenu(0);
        EXPECT_EQ(g_seen.shown, 1);
        EXPECT_TRUE(g_seen.logIsDefault);
        EXPECT_EQ(g_seen.autoUpdateGrey, row.grey);
        EXPECT_EQ(g_seen.toggleText, row.toggle);
    }
    InstallFrontEnd(nullptr);
    ResetPassFlags();
    ResetTrayForTests();
}
// After the menu the owner gets WM_NULL, which a menu of a notification-area
// icon needs to close properly the next time the user clicks elsewhere.
void CALLBACK EndTheMenu(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    EndMenu();
}

TEST(TrayShell, TheOwnerGetsANullMessageOnceTheMenuHasClosed) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    OsMenu menu = OsLoadMenu(IDR_TRAY_MENU);
    ASSERT_NE(menu, nullptr);
    MSG msg;
    while (PeekMessageA(&msg, owner, WM_NULL, WM_NULL, PM_REMOVE)) {
    }
    UINT_PTR timer = SetTimer(nullptr, 0, 300, EndTheMenu);
    OsTrackTrayMenu(menu, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner)));
    KillTimer(nullptr, timer);
    EXPECT_TRUE(PeekMessageA(&msg, owner, WM_NULL, WM_NULL, PM_REMOVE));
    OsDestroyMenu(menu);
    DestroyWindow(owner);
}
}  // namespace
