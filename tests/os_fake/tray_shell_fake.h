// Test programs that link the OS fakes have no notification area: each call
// of the tray shell is a line of the fakes' log (os_fake/fake_log.h):
//   notify <operation> icon=<icon> tip=<tooltip>   destroy-icon <icon>
//   menu-load <id>   menu-default <command>   menu-enable <command> <0|1>
//   menu-text <command> <text>   menu-track <window>   menu-destroy
// Icon handles are the icon ids; only the program's icons (124..128) load.
#pragma once
#include <cstdint>

#include "os/tray_shell.h"

// Whether OsLoadMenu gives a menu (true until changed).
void SetFakeTrayMenuLoads(bool loads);
// Called inside OsTrackTrayMenu, as the user's clicks arrive while a menu
// is shown; null: none.
void SetFakeTrayTracking(void (*whileTracked)(OsMenu menu, uint32_t window));
// Both back to their start.
void ResetFakeTray();
