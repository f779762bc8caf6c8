// Name lookups with a bound on the wait, for resolvers that offer no time-out
// of their own (gethostbyname, getaddrinfo): the lookup runs on a worker
// thread and the caller waits for it at most as long as it was given.
#pragma once
#include <cstdint>

// The resolver call itself: first IPv4 address of host, network byte order.
using OsBlockingLookup = bool (*)(const char* host, uint32_t& address, int& error);

// Runs lookup(host) on a worker and waits up to timeoutMs. A lookup that
// runs out fails with timedOutError and finishes unseen in the background.
bool OsBoundedLookup(OsBlockingLookup lookup, const char* host, int32_t timeoutMs, int timedOutError,
                     uint32_t& address, int& error);

// The lookup a test put in place of the system's (null: none).
OsBlockingLookup OsHostLookupForTests();
