// The about window (dialog 103) and the splash window shown at start
// (dialog 1060).
#pragma once
#include "ui/dialog_controls.h"

// Null while the window does not exist.
extern DialogControls* AboutWindow;
extern DialogControls* SplashWindow;

// Creates the about window if needed and shows it.
void ShowAboutWindow();
// Creates the splash window if needed, places it in the middle of the screen
// and shows it. SplashWindow stays null where no front end can show one.
void ShowSplashWindow();
void DestroySplashWindow();

// The text of control 1007: product title, " 版本号: " and the version.
std::string AboutProductText();
