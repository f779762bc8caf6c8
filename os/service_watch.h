// What a service test watches from inside the service: each status report
// right before it goes to the service manager (after the stopped report the
// process may end at once), and each numbered step of the service's start as
// it is reached, so that the test can record them or hold the start there (a
// stop must end it at any step). Nothing watches in the product.
#pragma once
#include "os/service_manager.h"

struct OsServiceWatch {
    void (*Status)(const OsServiceStatus& status) = nullptr;
    void (*StartStep)(int step) = nullptr;
};
// Tests only; null members watch nothing.
void OsServiceSetWatchForTests(const OsServiceWatch& watch);

// The service's start reached step n: 1 before its control handler exists,
// up to 6 right before running is reported.
void OsServiceStartStep(int step);
// OsServiceSetStatus of each system, before it reports.
void OsServiceWatchStatus(const OsServiceStatus& status);
