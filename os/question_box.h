// A question the user answers with Yes or No, and a plain box with an icon.
#pragma once

enum class OsBoxIcon { Question, Warning, Information, Error };

// Windows: a box with no owner, the icon and the buttons Yes and No; true on
// Yes. POSIX: the question goes to standard error and the answer is No at
// once (nobody is there to answer).
bool OsAskYesNo(const char* text, const char* caption, OsBoxIcon icon = OsBoxIcon::Question);
// Windows: a box with no owner, the icon and an OK button; returns when it
// is closed. POSIX: one line on standard error.
void OsShowBox(const char* text, const char* caption, OsBoxIcon icon);
