// Uninstall: removes the service, the product's settings and the auto-start
// entry, so that the user can delete the program file.
#pragma once

// true when everything it tried to remove is gone; false when the service or
// the auto-start value could not be removed (nothing else is touched when
// the service stays).
bool Uninstall();
// The uninstall run of the Windows command line: the question, the removal
// and the result box.
void RunUninstallMode();
// A first word "unstall" in any letter case, followed by anything.
bool IsUninstallCommand(const char* commandLine);
