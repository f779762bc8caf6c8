// skyvane status|update|enable|disable|pause|continue|reload|log|quit: the
// control commands that talk to the running instance (desktop or service)
// over its socket.
#pragma once

// Each takes the words after the verb (none are accepted) and returns the
// exit code: 0 done, 1 refused or no instance runs, 2 a usage error.
int StatusVerb(int argc, const char* const* argv);
int UpdateVerb(int argc, const char* const* argv);
int EnableVerb(int argc, const char* const* argv);
int PauseVerb(int argc, const char* const* argv);
int ContinueVerb(int argc, const char* const* argv);
int ReloadVerb(int argc, const char* const* argv);
int DisableVerb(int argc, const char* const* argv);
int LogVerb(int argc, const char* const* argv);
int QuitVerb(int argc, const char* const* argv);
