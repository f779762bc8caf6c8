// A question the user answers with Yes or No.
#pragma once

// Windows: a box with no owner, the question icon and the buttons Yes and
// No; true on Yes. POSIX: the question goes to standard error and the answer
// is No at once (nobody is there to answer).
bool OsAskYesNo(const char* text, const char* caption);
