// Update passes running while the accounts window deletes, adds and updates
// records through its form: every outcome lands in its own account, the
// accounts nobody touched keep theirs, and OK stores what the window shows.
// Meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "engine/pass_gate.h"
#include "engine/reply_interpreter.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "engine/worker_threads.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_persistence.h"
#include "support/pass_environment.h"
#include "ui/accounts_window.h"
#include "ui/memory_dialog.h"

namespace {

struct Expected {
    int32_t Result;
    std::string Status;
};
// The answer each account's service gives, by the number in its name.
Expected ExpectedFor(int number) {
    std::string user = "r" + std::to_string(number);
    switch (number % 4) {
        case 0: return {0, FormatTextId(IDS_UPDATED, user.c_str())};
        case 1: return {-3, LoadText(IDS_UPDATING)};
        case 2: return {-1, LoadText(IDS_NOHOST)};
        default: return {DonatorResult, LoadText(IDS_DONATOR)};
    }
}

int NumberOf(const Account& a) { return std::atoi(a.UserName + 1); }

// Whether a record holds only what its own service could have said: a
// status or result meant for another account fails this.
bool OnlyItsOwnNews(const Account& a) {
    int number = NumberOf(a);
    Expected x = ExpectedFor(number);
    std::string status = a.StatusText;
    bool statusOk = status.empty() || status == x.Status || status == LoadText(IDS_UPDATING) ||
                    (number % 4 == 0 && status == LoadText(IDS_NOCHG));
    return statusOk && (a.LastResult == 0 || a.LastResult == x.Result);
}

// r0 to r3 are deleted and added again by the window; r4 to r7 only move.
constexpr int kAccounts = 8;
constexpr int kChurned = 4;

TEST(AccountsPassRace, EveryOutcomeLandsInItsOwnAccount) {
    PassEnvironment e;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        Prefs.Connection = 1;
    }
    for (int i = 0; i < kAccounts; ++i) {
        std::string user = "r" + std::to_string(i);
        e.Add(i, user);
        switch (i % 4) {
            case 1: e.services.SetAnswer(FullHost(user.c_str()), "w5m"); break;
            case 2: e.services.SetAnswer(FullHost(user.c_str()), "nohost"); break;
            case 3: e.services.SetAnswer(FullHost(user.c_str()), "!donator"); break;
            default: break;
        }
    }
    ScopedMemoryFrontEnd screen;
    ShowAccountsWindow();
    MemoryDialog* w = screen->Window(IDD_ACCOUNTS);
    ASSERT_NE(w, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<int> whilePassing{0};
    std::atomic<int> misplaced{0};
    std::thread window([&] {
        std::mt19937 random(11);
        while (!stop) {
            // Find a churned account in the list, delete it, add it again.
            int number = static_cast<int>(random() % kChurned);
            std::string user = "r" + std::to_string(number);
            for (int32_t entry = 1; entry < w->EntryCount(IDC_ACC_LIST); ++entry) {
                if (w->EntryText(IDC_ACC_LIST, entry).rfind(user, 0) != 0) continue;
                w->Choose(IDC_ACC_LIST, entry);
                w->Paint();  // shows what the engine reported meanwhile
                if (random() % 3 == 0) {
                    w->Click(IDC_ACC_ADD);  // an update with nothing changed
                } else {
                    w->Click(IDC_ACC_DELETE);
                    w->Type(IDC_ACC_USER_NAME, user);
                    w->Type(IDC_ACC_PASSWORD, "secret");
                    w->Type(IDC_ACC_HOST_NAME, user);
                    w->Choose(IDC_ACC_DOMAIN, 0);
                    w->Click(IDC_ACC_ADD);
                }
                if (PassesQueued() > 0) ++whilePassing;
                break;
            }
            {
                std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                for (int i = 0; i < Prefs.AccountCount; ++i)
                    if (!OnlyItsOwnNews(AccountTable[i])) ++misplaced;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 900));
        }
    });

    std::mt19937 random(5);
    for (int k = 0; k < 24; ++k) {
        StartUpdateThread(Forced);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
    }
    bool ended = WaitForNoPass(180000);
    stop = true;
    window.join();
    ASSERT_TRUE(ended);
    EXPECT_GT(whilePassing.load(), 0) << "the window never changed the table while a pass ran";
    EXPECT_EQ(misplaced.load(), 0) << "a record held another account's outcome";
    // No pass saved while the window held unsaved edits.
    EXPECT_TRUE(SettingsEditOpen());

    std::map<int, Account> seen;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        ASSERT_EQ(Prefs.AccountCount, kAccounts);
        for (int i = 0; i < kAccounts; ++i) {
            const Account& a = AccountTable[i];
            int number = NumberOf(a);
            ASSERT_TRUE(number >= 0 && number < kAccounts) << a.UserName;
            EXPECT_EQ(seen.count(number), 0u) << a.UserName << " twice";
            seen[number] = a;
        }
    }
    for (const auto& [number, a] : seen) {
        SCOPED_TRACE(a.UserName);
        EXPECT_EQ(std::string(a.HostName), "r" + std::to_string(number));
        if (number >= kChurned) {
            // Moved by the window's deletions, never replaced: every pass reached it.
            EXPECT_NE(a.StatusText[0], '\0') << "outcome lost";
        }
        // A churned record added again since its last answer has none yet.
        if (a.StatusText[0] == '\0') continue;
        // A repeated success is a "nochg", which carries no user name; a
        // record replaced while its request was out keeps "updating".
        std::string status = a.StatusText;
        if (status == LoadText(IDS_NOCHG) || (number < kChurned && status == LoadText(IDS_UPDATING))) continue;
        Expected x = ExpectedFor(number);
        EXPECT_EQ(status, x.Status);
        EXPECT_EQ(a.LastResult, x.Result);
    }

    // OK stores what the window shows.
    w->Click(IDOK);
    EXPECT_FALSE(SettingsEditOpen());
    std::map<int, std::string> before;
    for (const auto& [number, a] : seen) before[number] = a.UserName;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (Account& a : AccountTable) a = Account{};
    }
    LoadSettings();
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    ASSERT_EQ(Prefs.AccountCount, kAccounts);
    for (int i = 0; i < kAccounts; ++i) {
        const Account& a = AccountTable[i];
        EXPECT_EQ(std::string(a.Password), "secret") << a.UserName;
        EXPECT_EQ(a.Domain, &DomainTable[1]) << a.UserName;
        if (NumberOf(a) % 4 == 0 && NumberOf(a) >= kChurned) {
            EXPECT_NE(a.LastIP, 0u) << a.UserName;
        }
    }
}

}  // namespace
