// TLS client sessions over an already connected socket: the handshake with
// the server's chain and host name checked against the system's roots, then
// bounded sends and receives of the plain bytes.
#pragma once
#include <cstdint>

#include "os/net.h"

// Why a handshake was refused; the engine turns it into the log line's text.
enum class OsTlsFailure {
    None,
    Handshake,            // protocol failure, no common version or suite, peer closed
    UntrustedCertificate, // chain does not end at a trusted root
    ExpiredCertificate,   // a certificate of the chain is outside its validity
    NameMismatch,         // certificate does not name the host
    TimedOut,             // the handshake did not end within its time
    Unavailable,          // no TLS support, no CA store could be read
};

struct OsTlsSession;

// Handshake over the connected socket within timeoutMs; hostName is sent as
// the server name and checked against the certificate. Null on failure, with
// the reason and the system's error number (0 when it has none). No byte of
// the caller's reaches the peer before the certificate is checked.
OsTlsSession* OsTlsConnect(OsSocketHandle socket, const char* hostName, int32_t timeoutMs,
                           OsTlsFailure& failure, int& error);
// Encrypts and sends all of data within timeoutMs: length, or -1 with the
// error number.
int OsTlsSend(OsTlsSession* session, const char* data, int length, int32_t timeoutMs, int& error);
// At most length plain bytes once available within timeoutMs: the count, 0
// when the peer closed (close_notify or end of stream), -1 with the error
// number (OsTimedOutError when the wait ran out).
int OsTlsReceive(OsTlsSession* session, char* buffer, int length, int32_t timeoutMs, int& error);
// Ends the session (close_notify, best effort) and frees it; the socket stays
// open for its owner to close.
void OsTlsClose(OsTlsSession* session);
