// A storm of update commands while passes run, with and without the accounts
// window moving and editing records at the same time: passes never overlap,
// every pass asked for runs, and no outcome is lost or lands in another
// account's record. Meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/pass_gate.h"
#include "core/pass_state.h"
#include "engine/reply_interpreter.h"
#include "core/text_format.h"
#include "os/clock.h"
#include "engine/worker_threads.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "support/pass_environment.h"

namespace {

// Every account is due at every pass: the clock leaps an hour per reading.
std::atomic<int32_t> g_readings{0};
int32_t LeapingNow() { return 1700000000 + 3600 * g_readings.fetch_add(1); }

class LeapingClock {
public:
    LeapingClock() { OsSetNowForTests(LeapingNow); }
    ~LeapingClock() { OsSetNowForTests(nullptr); }
};

// The menu commands' rules for starting passes; 1 when a pass was asked for.
int Command(int which) {
    switch (which) {
    case 0:  // IDT_UPDATE expired
        StartUpdateThread(Automatic);
        return 1;
    case 1:  // upgrade
        ManualCommandBusy = 1;
        StartUpdateThread(Manual);
        ManualCommandBusy = 0;
        return 1;
    case 2:  // forced update: nothing new while a pass runs, its flags are seen
        NotDueCount = 0;
        NotifyForced = 1;
        NotifyOncePending = 1;
        if (!PassIdle) return 0;
        StartUpdateThread(Forced);
        return 1;
    default:  // offline
        NotifyOffline = 1;
        StartUpdateThread(Offline);
        return 1;
    }
}

std::string Query(const std::string& request, const std::string& name) {
    size_t at = request.find(name + "=");
    if (at == std::string::npos) return std::string();
    at += name.size() + 1;
    return request.substr(at, request.find_first_of("& ", at) - at);
}

void SetLan() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    Prefs.Connection = 1;
}

TEST(PassStorm, CommandsWhilePassesRunNeverOverlapAndAllRun) {
    PassEnvironment e;
    LeapingClock clock;
    SetLan();
    const int n = 4;
    for (int i = 0; i < n; ++i) e.Add(i, "s" + std::to_string(i));

    std::mt19937 random(20041);
    int asked = 0;
    for (int k = 0; k < 48; ++k) {
        asked += Command(static_cast<int>(random() % 4));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    ASSERT_TRUE(WaitForNoPass(180000));
    EXPECT_EQ(PassIdle.load(), 1);

    // Each pass sends one request per account, in account order; a pass that
    // overlapped another would interleave its requests with the other's.
    std::vector<std::string> requests = e.UpdateRequests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(asked * n));
    for (int pass = 0; pass < asked; ++pass) {
        bool offline = requests[pass * n].find("/nic/offline.net") != std::string::npos;
        for (int i = 0; i < n; ++i) {
            const std::string& r = requests[pass * n + i];
            EXPECT_EQ(Query(r, "hostname"), FullHost(("s" + std::to_string(i)).c_str())) << "pass " << pass;
            EXPECT_EQ(r.find("/nic/offline.net") != std::string::npos, offline) << "pass " << pass;
        }
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(AccountTable[i].LastResult, 0);
}

// The outcome each account's service gives, by the account's number.
struct Expected {
    int32_t Result;
    std::string Status;
};
Expected ExpectedFor(int number) {
    std::string user = "a" + std::to_string(number);
    switch (number % 4) {
    case 0: return {0, FormatTextId(IDS_UPDATED, user.c_str())};
    case 1: return {-3, LoadText(IDS_UPDATING)};
    case 2: return {-1, LoadText(IDS_NOHOST)};
    default: return {DonatorResult, LoadText(IDS_DONATOR)};
    }
}

TEST(PassStorm, RecordsMovedAndEditedMeanwhileGetOnlyTheirOwnOutcome) {
    PassEnvironment e;
    LeapingClock clock;
    SetLan();
    const int n = 8;
    const int firstEdited = 6;  // a6 and a7 have their password edited; the rest only move
    for (int i = 0; i < n; ++i) {
        std::string user = "a" + std::to_string(i);
        e.Add(i, user);
        e.services.AddAccount({user, "secret2", FullHost(user.c_str()), true});
        switch (i % 4) {
        case 1: e.services.SetAnswer(FullHost(user.c_str()), "w5m"); break;
        case 2: e.services.SetAnswer(FullHost(user.c_str()), "nohost"); break;
        case 3: e.services.SetAnswer(FullHost(user.c_str()), "!donator"); break;
        default: break;
        }
    }

    std::atomic<bool> stop{false};
    std::thread window([&] {
        std::mt19937 random(7);
        while (!stop) {
            {
                std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                int op = static_cast<int>(random() % 10);
                if (op < 6) {  // delete the first account and add it again at the end
                    Account first = AccountTable[0];
                    for (int i = 0; i + 1 < n; ++i) AccountTable[i] = AccountTable[i + 1];
                    AccountTable[n - 1] = first;
                } else if (op < 9) {
                    std::swap(AccountTable[random() % n], AccountTable[random() % n]);
                } else {
                    for (int i = 0; i < n; ++i) {
                        Account& a = AccountTable[i];
                        if (std::atoi(a.UserName + 1) >= firstEdited && random() % 2)
                            std::strcpy(a.Password, std::strcmp(a.Password, "secret") ? "secret" : "secret2");
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 700));
        }
    });

    std::mt19937 random(99);
    for (int k = 0; k < 32; ++k) {
        Command(static_cast<int>(random() % 4));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    }
    bool ended = WaitForNoPass(180000);
    stop = true;
    window.join();
    ASSERT_TRUE(ended);

    std::map<std::string, int> answered;  // host -> requests the service answered
    for (const std::string& r : e.UpdateRequests()) ++answered[Query(r, "hostname")];

    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    ASSERT_EQ(Prefs.AccountCount, n);
    std::vector<bool> seen(n, false);
    for (int i = 0; i < n; ++i) {
        const Account& a = AccountTable[i];
        int number = std::atoi(a.UserName + 1);
        ASSERT_GE(number, 0);
        ASSERT_LT(number, n);
        EXPECT_FALSE(seen[number]) << a.UserName << " twice";
        seen[number] = true;
        EXPECT_EQ(std::string(a.HostName), "a" + std::to_string(number));
        bool pristine = a.LastResult == 0 && a.StatusText[0] == '\0';
        if (pristine) {
            // Only an edit can drop an answered outcome.
            EXPECT_TRUE(number >= firstEdited || answered[FullHost(a.HostName)] == 0)
                << a.UserName << ": answered " << answered[FullHost(a.HostName)] << " times, outcome lost";
            continue;
        }
        // The status is live in the record while a request is out; an edit
        // meanwhile drops that request's outcome and leaves "updating".
        if (number >= firstEdited && std::string(a.StatusText) == LoadText(IDS_UPDATING)) continue;
        Expected x = ExpectedFor(number);
        EXPECT_EQ(a.LastResult, x.Result) << a.UserName;
        // A repeated success is a "nochg": it carries no user name.
        if (number % 4 != 0 || std::string(a.StatusText) != LoadText(IDS_NOCHG)) {
            EXPECT_EQ(std::string(a.StatusText), x.Status) << a.UserName;
        }
        if (number % 4 == 0) {
            EXPECT_NE(a.LastUpdate, 0) << a.UserName;
        } else {
            EXPECT_EQ(a.LastUpdate, 0) << a.UserName;  // no success was ever theirs
        }
    }
}

}  // namespace
