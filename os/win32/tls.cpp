// Placeholder until the system's own TLS package is used here: every
// handshake is refused as unavailable, so nothing goes out in the clear.
#include "os/tls.h"

OsTlsSession* OsTlsConnect(OsSocketHandle, const char*, int32_t, OsTlsFailure& failure, int& error) {
    failure = OsTlsFailure::Unavailable;
    error = 0;
    return nullptr;
}

int OsTlsSend(OsTlsSession*, const char*, int, int32_t, int& error) {
    error = 0;
    return -1;
}

int OsTlsReceive(OsTlsSession*, char*, int, int32_t, int& error) {
    error = 0;
    return -1;
}

void OsTlsClose(OsTlsSession*) {}
