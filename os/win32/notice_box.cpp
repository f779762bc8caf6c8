// Notice boxes on Windows: owner-less message boxes captioned "注意".
#include "os/notice_box.h"

#include <windows.h>

namespace {
const char kCaption[] = "注意";
}

void OsShowNoticeBox(const char* text) { MessageBoxA(nullptr, text, kCaption, MB_OK); }

void OsCloseNoticeBoxes() {
    // A quit request ends the box's own message loop.
    if (HWND box = FindWindowA(nullptr, kCaption)) PostMessageA(box, WM_QUIT, 0, 0);
}
