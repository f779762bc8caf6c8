// The program's entry: the choice of process mode, the desktop start-up, its
// message loop and its shutdown.
#pragma once
#include <cstdint>

#include "app/service_mode.h"
#include "core/product.h"
#include "os/os_version.h"

// Always returns 0. A service started by the service manager keeps the
// rhythm given (the program passes the defaults).
int ProgramMain(void* instance, void* previousInstance, const char* commandLine, int showState,
                const ServiceTimings& service);
// 1 on the NT platform from version 5 on, 0 on older systems, -1 when the
// version cannot be read.
int IsServiceCapableOs();
// The same decision for a version record already read (null: none could be).
int ServiceCapableVersion(const OsVersionRecord* record);
void RunDesktop(void* instance, void* previousInstance);
void DesktopStartup(void* instance, void* previousInstance);
// The text id of the step that ended the last desktop start before its
// message loop (window class, main window, mutex), or 0. A second start that
// handed over to a running instance is no failure.
int DesktopStartupFailure();
// The last desktop start found an instance running and told it to show its log.
bool DesktopStartupFoundRunningInstance();

// -1 when StartDisabled cannot be read from the product key below
// HKEY_LOCAL_MACHINE, else 1 when the first byte of its data is 1, else 0.
int ReadStartDisabled();

extern void* ProgramInstance;
