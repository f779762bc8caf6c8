// The queue of update passes and the write-back of a pass's outcome.
#include "engine/pass_gate.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "core/pass_state.h"
#include "settings/settings_persistence.h"

namespace {
std::mutex g_lock;
std::condition_variable g_changed;
std::deque<PassTurnId> g_queue;  // front: the pass that runs
PassTurnId g_lastTurn = 0;

bool SameText(const char* a, const char* b, size_t width) { return std::strncmp(a, b, width) == 0; }

template <size_t N>
void CopyTextIfChanged(char (&target)[N], const char (&before)[N], const char (&worked)[N]) {
    if (SameText(before, worked, N)) return;
    std::memcpy(target, worked, N);
    target[N - 1] = '\0';
}

template <typename T>
void CopyIfChanged(T& target, const T& before, const T& worked) {
    if (before != worked) target = worked;
}

// The pass copies in work, under RecordsLock().
struct CopyEntry {
    const Account* Copy;
    int Index;
    const Account* Before;
};
std::vector<CopyEntry>& Copies() {
    static std::vector<CopyEntry> copies;
    return copies;
}

int AccountsInUse() {
    return Prefs.AccountCount < 0 ? 0 : (Prefs.AccountCount > MaxAccounts ? MaxAccounts : Prefs.AccountCount);
}

// The record in use with before's configuration: the one at index when it
// still has it, else the first such record (it was moved); -1 for none.
int FindRecordOf(int index, const Account& before) {
    int count = AccountsInUse();
    if (index >= 0 && index < count && SameAccountConfiguration(AccountTable[index], before)) return index;
    for (int j = 0; j < count; ++j)
        if (SameAccountConfiguration(AccountTable[j], before)) return j;
    return -1;
}
}  // namespace

PassCopy::PassCopy(const Account& copy, int index, const Account& before) : copy_(&copy) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    Copies().push_back({&copy, index, &before});
}

PassCopy::~PassCopy() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    auto& copies = Copies();
    for (auto it = copies.begin(); it != copies.end(); ++it) {
        if (it->Copy == copy_) {
            copies.erase(it);
            break;
        }
    }
}

Account* LiveRecordOf(const Account& account, int* index) {
    int found = -1;
    if (&account >= AccountTable && &account < AccountTable + MaxAccounts) {
        found = static_cast<int>(&account - AccountTable);
        if (found >= AccountsInUse()) found = -1;
    } else {
        for (const CopyEntry& e : Copies())
            if (e.Copy == &account) found = FindRecordOf(e.Index, *e.Before);
    }
    if (index) *index = found;
    return found < 0 ? nullptr : &AccountTable[found];
}

PassTurnId RequestPassTurn() {
    std::lock_guard<std::mutex> lock(g_lock);
    PassTurnId turn = ++g_lastTurn;
    g_queue.push_back(turn);
    PassIdle = 0;
    return turn;
}

void AwaitPassTurn(PassTurnId turn) {
    std::unique_lock<std::mutex> lock(g_lock);
    g_changed.wait(lock, [turn] { return !g_queue.empty() && g_queue.front() == turn; });
}

void EndPassTurn(PassTurnId turn) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (*it == turn) {
            g_queue.erase(it);
            break;
        }
    }
    if (g_queue.empty()) PassIdle = 1;
    g_changed.notify_all();
}

PassTurnId PassTurnsAsked() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_lastTurn;
}

PassTurnId PassTurnsEnded() {
    std::lock_guard<std::mutex> lock(g_lock);
    // Turns run in order: all before the first one queued have ended.
    return g_queue.empty() ? g_lastTurn : g_queue.front() - 1;
}

int32_t PassesQueued() {
    std::lock_guard<std::mutex> lock(g_lock);
    return static_cast<int32_t>(g_queue.size());
}

bool WaitForNoPass(int32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(g_lock);
    return g_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_queue.empty(); });
}

bool SameAccountConfiguration(const Account& a, const Account& b) {
    return a.Domain == b.Domain && SameText(a.Server, b.Server, sizeof a.Server) &&
           SameText(a.HostName, b.HostName, sizeof a.HostName) &&
           SameText(a.UserName, b.UserName, sizeof a.UserName) &&
           SameText(a.Password, b.Password, sizeof a.Password) &&
           SameText(a.MailExtender, b.MailExtender, sizeof a.MailExtender) && a.Wildcards == b.Wildcards &&
           a.BackupMX == b.BackupMX;
}

namespace {
// Only what the pass changed, so that nothing written meanwhile by someone
// else is undone.
void ApplyOutcome(Account& record, const Account& before, const Account& worked) {
    CopyIfChanged(record.CurrentIP, before.CurrentIP, worked.CurrentIP);
    CopyIfChanged(record.LastIP, before.LastIP, worked.LastIP);
    CopyIfChanged(record.LastUpdate, before.LastUpdate, worked.LastUpdate);
    CopyIfChanged(record.RetryDelay, before.RetryDelay, worked.RetryDelay);
    CopyIfChanged(record.Update, before.Update, worked.Update);
    // Result and status are this pass's news about the account, even when
    // they equal the old ones: a record deleted and added again meanwhile
    // starts without them, and only the pass writes them.
    record.LastResult = worked.LastResult;
    std::memcpy(record.StatusText, worked.StatusText, sizeof record.StatusText);
    record.StatusText[sizeof record.StatusText - 1] = '\0';
}
}  // namespace

int WritePassOutcome(int index, const Account& before, const Account& worked) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    // The stored account the window has not confirmed changes to keeps the
    // outcome too, whatever the window's OK or Cancel does.
    if (Account* stored = StoredAccountLike(before)) {
        ApplyOutcome(*stored, before, worked);
        stored->Update = worked.Update;
    }
    int target = FindRecordOf(index, before);
    if (target < 0) return -1;
    ApplyOutcome(AccountTable[target], before, worked);
    return target;
}
