// What the engine and the event log show, passed to the tray, the main
// window's timers and the open windows.
#include "ui/desktop_front_end.h"

#include "os/desktop_host.h"
#include "ui/accounts_window.h"
#include "ui/log_window.h"
#include "ui/properties_window.h"
#include "ui/tray.h"

void DesktopFrontEnd::ShowTrayState(TrayState state, const char* tooltip) {
    SetTrayState(OsDesktopMainWindow(), state, tooltip);
}
void DesktopFrontEnd::ArmTimer(TimerId id, uint32_t milliseconds) { OsDesktopArmTimer(id, milliseconds); }
void DesktopFrontEnd::StopTimer(TimerId id) { OsDesktopStopTimer(id); }
void DesktopFrontEnd::AccountStatusChanged(int index, const char*) { AccountsStatusChanged(index); }
void DesktopFrontEnd::AccountUpdateCleared(int index) { AccountsUpdateCleared(index); }
void DesktopFrontEnd::DonatorCleared() { PropertiesDonatorCleared(); }
void DesktopFrontEnd::LogWindowNeeded() { OpenLogWindow(false); }
void DesktopFrontEnd::LogChanged() { RepaintLogWindow(); }
