// Service mode: the program's service seen from outside (install, stop,
// remove) and run by the service manager (its main, control handler, status
// reports and the worker that repeats the update pass).
#pragma once
#include <cstdint>

#include "os/service_manager.h"

inline constexpr char ServiceName[] = "Skyvane";

// true when the service exists afterwards; an existing one is left as it is.
bool InstallService();
// true when the service is stopped or a stop was accepted; does not wait.
bool StopService();
// true when the service is gone (also when it never existed).
bool RemoveService();
// The worker's rhythm: the sleep after each pass, and how long a service
// without accounts waits before it stops itself.
struct ServiceTimings {
    uint32_t PassIntervalMs = 60000;
    uint32_t NoAccountStopMs = 30000;
};

// Offers the process to the service dispatcher, for a service that keeps
// that rhythm; true when the service manager started it: the service has
// then run and stopped.
bool RunServiceDispatcher(const ServiceTimings& timings);

void ServiceMain(int argc, char** argv);
void ServiceControl(uint32_t code);
bool ReportServiceStatus(uint32_t state, uint32_t exitCode, uint32_t checkPoint, uint32_t waitHint);
void ServiceWorker(void* unused);
