// The desktop program's front end: the tray icon and the main window's
// timers, and the settings and log windows of this layer. The Windows
// dialogs use it as it is; the Linux front ends add their own tray.
#pragma once
#include "core/front_end.h"

class DesktopFrontEnd : public FrontEnd {
public:
    void ShowTrayState(TrayState state, const char* tooltip) override;
    void ArmTimer(TimerId id, uint32_t milliseconds) override;
    void StopTimer(TimerId id) override;
    void AccountStatusChanged(int index, const char* text) override;
    void AccountUpdateCleared(int index) override;
    void DonatorCleared() override;
    void LogWindowNeeded() override;
    void LogChanged() override;
};
