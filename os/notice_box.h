// The system's own form of an engine notice: a box the user confirms, or a
// line for whoever watches the program.
#pragma once

// Shows text with the caption "注意" and an OK button, without an owner
// window, and returns when it is closed (POSIX: writes the text to standard
// error and returns at once).
void OsShowNoticeBox(const char* text);
// Ends the notice boxes that other threads of this process show, as if OK
// had been chosen, and returns once they are gone (bounded wait). Other
// windows captioned "注意", of this process or another, are left alone.
void OsCloseNoticeBoxes();
