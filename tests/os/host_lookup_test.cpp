// Bounded name lookups: an answer in time is the answer, a lookup that hangs
// fails at its bound, and hung lookups cannot pile up threads without end.
#include "os/host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/clock.h"
#include "os/net.h"

namespace {
constexpr int kTimedOut = 4242;

std::mutex g_lock;
std::condition_variable g_release;
bool g_released = false;
std::atomic<int> g_calls{0};
std::atomic<int> g_finished{0};

bool Answer(const char* host, uint32_t& address, int& error) {
    if (std::string(host) != "known.example") {
        error = 11001;
        return false;
    }
    address = 0x0100007F;
    return true;
}

bool Hang(const char*, uint32_t&, int& error) {
    ++g_calls;
    std::unique_lock<std::mutex> lock(g_lock);
    g_release.wait(lock, [] { return g_released; });
    error = 11001;
    ++g_finished;
    return false;
}

void ReleaseHungLookups() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_released = true;
    g_release.notify_all();
}

TEST(BoundedLookup, AnAnswerInTimeIsTheAnswer) {
    uint32_t address = 0;
    int error = 0;
    EXPECT_TRUE(OsBoundedLookup(Answer, "known.example", 5000, kTimedOut, address, error));
    EXPECT_EQ(address, 0x0100007Fu);
    EXPECT_FALSE(OsBoundedLookup(Answer, "unknown.example", 5000, kTimedOut, address, error));
    EXPECT_EQ(error, 11001);
    EXPECT_FALSE(OsBoundedLookup(Answer, "known.example", 0, kTimedOut, address, error));  // nothing left
    EXPECT_EQ(error, kTimedOut);
}

// Releases the hung lookups however the test ends: a failed assertion must
// not leave threads waiting on a condition the exit then destroys (the
// process would never end).
struct ReleaseAtEnd {
    ~ReleaseAtEnd() { ReleaseHungLookups(); }
};

TEST(BoundedLookup, HungLookupsFailAtTheirBoundAndDoNotPileUp) {
    g_released = false;
    ReleaseAtEnd release;
    std::vector<std::thread> callers;
    std::atomic<int> timedOut{0};
    int64_t start = OsMonotonicMs();
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            uint32_t address = 0;
            int error = 0;
            if (!OsBoundedLookup(Hang, "hung.example", 300, kTimedOut, address, error) && error == kTimedOut)
                ++timedOut;
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(timedOut, 8);
    EXPECT_LT(OsMonotonicMs() - start, 3000);
    // On a loaded machine a low-priority worker may reach the resolver only
    // after its caller gave up; it still holds its thread.
    for (int i = 0; i < 1000 && g_calls < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(g_calls, 8) << "not every hung lookup reached the resolver";

    // Eight lookups still hang in the background: the next one gets no
    // thread and fails at once, without asking the resolver.
    uint32_t address = 0;
    int error = 0;
    start = OsMonotonicMs();
    EXPECT_FALSE(OsBoundedLookup(Hang, "hung.example", 5000, kTimedOut, address, error));
    EXPECT_EQ(error, kTimedOut);
    EXPECT_LT(OsMonotonicMs() - start, 1000);
    EXPECT_EQ(g_calls, 8);

    ReleaseHungLookups();
    for (int i = 0; i < 500 && g_finished < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_finished, 8);
    // Their threads are given back once they end.
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i) {
        answered = OsBoundedLookup(Answer, "known.example", 5000, kTimedOut, address, error);
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(answered);
}
}  // namespace
