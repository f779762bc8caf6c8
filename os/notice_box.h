// The system's own form of an engine notice: a box the user confirms, or a
// line for whoever watches the program.
#pragma once

// Shows text with the caption "注意" and an OK button, without an owner
// window, and returns when it is closed (POSIX: writes the text to standard
// error and returns at once).
void OsShowNoticeBox(const char* text);
// Ends a notice box that is still open, if there is one.
void OsCloseNoticeBoxes();
