// The remote-access (dial-up) library, loaded at run time where it exists.
#pragma once
#include <cstdint>

using OsLibraryHandle = void*;

// Loads the library by name; null when it cannot be loaded (POSIX: always).
OsLibraryHandle OsLoadDialUpLibrary(const char* name);
// Address of a named function of that library, or null.
void* OsDialUpFunction(OsLibraryHandle library, const char* name);
// true when the library was unloaded.
bool OsUnloadDialUpLibrary(OsLibraryHandle library);
// Calls the enumerate function (RasEnumConnectionsA) with the connection
// buffer, its byte count and the connection count; returns its error code.
uint32_t OsEnumDialUpConnections(void* enumerate, void* buffer, uint32_t* bytes, uint32_t* count);
