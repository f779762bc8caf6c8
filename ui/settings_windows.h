// What the accounts and properties windows share: their opening.
#pragma once
#include <cstdint>

#include "ui/dialog_controls.h"

// Creates the window of the template once (window is set by its logic),
// hides the template's unused check box and shows it; an open window is only
// shown again, with what it shows.
void ShowSettingsWindow(DialogControls* const& window, int32_t templateId, DialogLogic& logic, int32_t hiddenCheck);
