// The reply interpreter's window hooks, pointed at the accounts and
// properties windows, and the opening both windows share.
#include "ui/settings_windows.h"

#include "engine/reply_interpreter.h"
#include "ui/accounts_window.h"
#include "ui/properties_window.h"

namespace {
void StatusChanged(int index, const char*) { AccountsStatusChanged(index); }
}  // namespace

void InstallSettingsWindowHooks() {
    ReplyWindowHooks hooks;
    hooks.StatusChanged = StatusChanged;
    hooks.UpdateCleared = AccountsUpdateCleared;
    hooks.DonatorCleared = PropertiesDonatorCleared;
    SetReplyWindowHooks(hooks);
}

void ShowSettingsWindow(DialogControls* const& window, int32_t templateId, DialogLogic& logic, int32_t hiddenCheck) {
    if (!window) {
        InstallSettingsWindowHooks();
        CreateDialogWindow(templateId, logic);
    }
    if (!window) return;
    window->SetVisible(hiddenCheck, false);
    window->ShowWindow(true);
}
