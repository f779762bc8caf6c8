// The Windows front end of the window layer: real modeless dialogs created
// from the resource templates, their controls reached by id.
#pragma once
#include <windows.h>

#include "ui/dialog_controls.h"

class Win32FrontEnd : public DialogFrontEnd {
public:
    DialogControls* Create(const DialogTemplate& dialog, DialogLogic& logic) override;
    void ScreenSize(int32_t& width, int32_t& height) const override;
};

// The window behind a window made by this front end (null for others).
HWND DialogWindowHandle(const DialogControls* dialog);

// A font the window prepared for its own drawing (null when it has none).
HFONT DialogFont(const DialogControls* dialog, const FontSpec& font);

// Installs this front end for the program's windows and lets the event log
// open the log window.
void InstallWin32Windows();
