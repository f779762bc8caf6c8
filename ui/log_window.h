// The log window: the lines of the event log, 18 rows at a time, painted by
// the window itself in its row font, marked lines in red.
#pragma once
#include <cstdint>
#include <string>

#include "ui/dialog_controls.h"

constexpr int32_t LogWindowRows = 18;
constexpr int32_t LogRowHeight = 16;
constexpr int32_t LogPageStep = 4;
constexpr FontSpec LogRowFont{"宋体", 16, 400};
constexpr uint32_t LogMarkedColor = Rgb(255, 0, 0);
constexpr uint32_t LogNormalColor = Rgb(0, 0, 0);

// Creates the window hidden if it does not exist; show: shows it as well.
void OpenLogWindow(bool show);
// Null before creation and after destruction.
DialogControls* LogWindow();
// Index of the line in the first row, and the scroll bar's position.
int32_t LogTopLine();
int32_t LogScrollPosition();

// The text a row draws for a line: lines longer than 70 bytes show their
// first 69 (less a lead byte of a double-byte character cut in half).
std::string LogRowText(const std::string& line);

// Repaints the window if it exists.
void RepaintLogWindow();

// Tests only: top line and scroll position back to 0, no window.
void ResetLogWindowForTests();
