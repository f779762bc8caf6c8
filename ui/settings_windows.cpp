// The opening the accounts and properties windows share.
#include "ui/settings_windows.h"


void ShowSettingsWindow(DialogControls* const& window, int32_t templateId, DialogLogic& logic, int32_t hiddenCheck) {
    if (!window) CreateDialogWindow(templateId, logic);
    if (!window) return;
    window->SetVisible(hiddenCheck, false);
    window->ShowWindow(true);
}
