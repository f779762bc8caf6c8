// No remote-access library exists on POSIX: loading always fails.
#include "os/dialup.h"

OsLibraryHandle OsLoadDialUpLibrary(const char*) { return nullptr; }
void* OsDialUpFunction(OsLibraryHandle, const char*) { return nullptr; }
bool OsUnloadDialUpLibrary(OsLibraryHandle) { return true; }
uint32_t OsEnumDialUpConnections(void*, void*, uint32_t*, uint32_t*) { return 1; }
