// The remote-access library on Windows, through LoadLibraryA.
#include "os/dialup.h"

#include <windows.h>

namespace {
using EnumConnections = DWORD(WINAPI*)(void* connections, DWORD* bytes, DWORD* count);
}

// Finds the remote-access functions at run time through untyped pointers, so the program itself
// starts without that library.
OsLibraryHandle OsLoadDialUpLibrary(const char* name) { return LoadLibraryA(name); }

void* OsDialUpFunction(OsLibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool OsUnloadDialUpLibrary(OsLibraryHandle library) { return FreeLibrary(static_cast<HMODULE>(library)) != 0; }

uint32_t OsEnumDialUpConnections(void* enumerate, void* buffer, uint32_t* bytes, uint32_t* count) {
    // DWORD and uint32_t are distinct types, hence the copies. They are written back even on
    // failure, so the caller sees any size reported.
    DWORD b = *bytes, c = *count;
    DWORD r = reinterpret_cast<EnumConnections>(enumerate)(buffer, &b, &c);
    *bytes = b;
    *count = c;
    return r;
}
