// The Linux desktop program in a terminal (ncurses): the tray as a status
// line, its menu on a key, and every window of the window layer as a
// terminal dialog laid out from its template.
#pragma once

// Installs the terminal front end (windows, tray line, tray menu); it takes
// over the terminal when the message loop starts. Only for a program whose
// standard input and output are a terminal.
void InstallTerminalFrontEnd();
// Whether this terminal's type can show the screen (a terminfo entry for
// TERM); when not, says so in one line on standard error.
bool TerminalFrontEndUsable();
// Without a terminal: no windows, and each change of the tray's state is one
// line on standard error.
void InstallHeadlessFrontEnd();
