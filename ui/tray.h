// The notification-area icon: the five tray states, enabling and disabling,
// and the pop-up menu 106.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "core/pass_state.h"
#include "os/tray_shell.h"

// The icon of TrayFailed, 124 or 126; 0 until the flash timer first ticks.
extern std::atomic<int32_t> FlashIcon;
// Text id of menu item 40006: 106 while disabled, 107 otherwise.
extern std::atomic<int32_t> ToggleLabelId;

// Fills the 88-byte record, calls the shell and destroys the icon handle
// afterwards (the shell keeps its own copy).
int32_t TrayIconRequest(uint32_t window, uint32_t operation, uint32_t icon, const char* tooltip);
// Builds the record alone (what TrayIconRequest hands to the shell).
OsNotifyIconRecord MakeTrayIconRecord(uint32_t window, uint32_t icon, const char* tooltip);

void AddTrayIcon(uint32_t window);
void RemoveTrayIcon(uint32_t window);
// Adds the icon again when ShowTrayIcon is on, else removes it.
void RefreshTrayIcon(uint32_t window);
// mode < 0 keeps Disabled, 1 sets it, anything else clears it; then shows
// the matching state without a tooltip.
void SetDisabled(uint32_t window, int32_t mode);
// tooltip null: the state's default text.
void SetTrayState(uint32_t window, TrayState state, const char* tooltip);
void ShowTrayMenu(uint32_t window);

// The icon id and default tooltip id that a state shows now.
struct TrayLook {
    int32_t IconId;
    int32_t TooltipId;
};
TrayLook TrayLookOf(TrayState state);

// After the shell took a new look, the front end's TrayShown is told the
// state shown (TrayDisabled, TrayEnabled, TrayConnecting or TrayFailed, both
// flash images alike) and the tooltip, or -1 when the icon was removed.
// The state and tooltip last told so (-1: none).
int32_t ShownTrayState(std::string* tooltip);

// Tests only: FlashIcon and ToggleLabelId back to their start values.
void ResetTrayForTests();
