// Bounded name lookups: a detached worker per lookup and a wait with a
// deadline; the same on every system.
#include "os/host_lookup.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "os/net.h"
#include "os/worker_thread.h"

namespace {
// Lookups still running after their caller gave up hold a thread each; past
// this many a hung resolver gets no more threads, the lookup fails at once.
constexpr int kMaxRunning = 8;

std::atomic<int> g_running{0};
std::atomic<OsBlockingLookup> g_testLookup{nullptr};

struct Lookup {
    OsBlockingLookup Resolve;
    std::string Host;
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;  // guarded by Lock, as are the answer fields
    bool Ok = false;
    uint32_t Address = 0;
    int Error = 0;
};

// Shared by the caller and the worker; whoever leaves last frees it.
struct LookupRef {
    std::shared_ptr<Lookup> Shared;
};

void RunLookup(void* argument) {
    std::unique_ptr<LookupRef> ref(static_cast<LookupRef*>(argument));
    Lookup& l = *ref->Shared;
    uint32_t address = 0;
    int error = 0;
    bool ok = l.Resolve(l.Host.c_str(), address, error);
    {
        std::lock_guard<std::mutex> lock(l.Lock);
        l.Finished = true;
        l.Ok = ok;
        l.Address = address;
        l.Error = error;
    }
    l.Done.notify_all();
    ref.reset();
    --g_running;
}
}  // namespace

bool OsBoundedLookup(OsBlockingLookup lookup, const char* host, int32_t timeoutMs, int timedOutError,
                     uint32_t& address, int& error) {
    error = timedOutError;
    if (timeoutMs <= 0) return false;
    if (++g_running > kMaxRunning) {
        --g_running;
        return false;
    }
    auto shared = std::make_shared<Lookup>();
    shared->Resolve = lookup;
    shared->Host = host ? host : "";
    auto* ref = new LookupRef{shared};
    if (!OsStartLowPriorityThread(RunLookup, ref)) {
        delete ref;
        --g_running;
        return false;
    }
    std::unique_lock<std::mutex> lock(shared->Lock);
    if (!shared->Done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->Finished; }))
        return false;
    error = shared->Error;
    if (shared->Ok) address = shared->Address;
    return shared->Ok;
}

OsBlockingLookup OsHostLookupForTests() { return g_testLookup.load(); }

void OsSetHostLookupForTests(OsBlockingLookup lookup) { g_testLookup = lookup; }
