// A lock shared by every process of the machine under one name: a named
// mutex on Windows, an advisory lock on a file in the machine root on POSIX.
#pragma once

struct OsNamedMutexObject;
using OsNamedMutex = OsNamedMutexObject*;

// Creates the mutex or opens the existing one of that name; null on failure.
OsNamedMutex OsCreateNamedMutex(const char* name);
// Takes it without waiting: true when the calling thread now holds it, false
// when another thread or process does (or on failure).
bool OsTryTakeNamedMutex(OsNamedMutex mutex);
// Gives up a hold taken by the calling thread.
void OsReleaseNamedMutex(OsNamedMutex mutex);
void OsCloseNamedMutex(OsNamedMutex mutex);
