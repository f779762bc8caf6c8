// The platform record on Linux: service-capable, the service layer decides.
#include "os/os_version.h"

bool OsGetVersionRecord(OsVersionRecord& record) {
    record.PlatformId = OsPlatformNt;
    record.Major = 5;
    record.Minor = 1;
    return true;
}
