// The update pass: every due account once, save, the overall result on the
// tray, and the interval of the next pass. Passes never overlap (pass_gate).
#include "engine/update_pass.h"

#include <cstddef>
#include <mutex>

#include "engine/account_update.h"
#include "engine/pass_gate.h"
#include "engine/web_address.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_persistence.h"

namespace {
// The pass's copies of an account carry its password; they do not outlive it.
void ForgetPassword(Account& copy) {
    volatile char* p = copy.Password;
    for (size_t i = 0; i < sizeof copy.Password; ++i) p[i] = 0;
}

int AccountsInUse() {
    int32_t count = Prefs.AccountCount;
    if (count < 0) return 0;
    return count > MaxAccounts ? MaxAccounts : count;
}

int32_t ConnectionPreference() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return Prefs.Connection;
}

// The overall result on the tray. A double click that acknowledges a failure
// meanwhile waits for the whole report, so it cannot fall between the failed
// state and the flashing and leave a flash that nothing stops.
void ReportOutcome(int32_t lastFailure, int32_t balance) {
    int summary = 0;
    {
        std::lock_guard<std::mutex> lock(FailureReportLock());
        std::string failedTip = LoadText(IDS_PASS_FAILED_TIP);
        if (FailureShown != 0) {
            SetTrayState(TrayFailed, failedTip.c_str());
            SetFlashing(true);
        } else if (lastFailure == 0 && balance == 0) {
            SetTrayState(TrayDefault, LoadText(IDS_PASS_OK_TIP).c_str());
            summary = IDS_PASS_OK;
            SetFlashing(false);
        } else {
            SetTrayState(TrayFailed, failedTip.c_str());
            summary = IDS_PASS_FAILED;
            FailureShown = 1;
            SetFlashing(lastFailure != 0);
        }
    }
    // Logged outside the lock: the log may wait for the window thread.
    if (summary) LogEvent(LogDetail, LoadText(summary).c_str());
}

// Step 5 of the pass, with a connection.
uint32_t UpdateAccounts(PassKind kind, uint32_t defaultInterval) {
    int32_t lastFailure = 0;
    int32_t balance = 0;
    PassAddressScope address;  // one address check for the whole pass
    for (int i = 0;; ++i) {
        Account before;
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            if (i >= AccountsInUse()) break;
            Account& record = AccountTable[i];
            record.Update = 1;
            if (record.RetryDelay != 0) continue;
            before = record;
        }
        ++balance;
        // The network part runs on a copy, outside the records lock.
        Account worked = before;
        {
            PassCopy standsFor(worked, i, before);
            UpdateAccount(worked, kind);
        }
        WritePassOutcome(i, before, worked);
        if (worked.LastResult != 0) lastFailure = worked.LastResult;
        ForgetPassword(before);
        ForgetPassword(worked);
    }

    // What a settings window holds unconfirmed is not stored with it.
    SaveSettings();

    uint32_t interval = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (int i = 0; i < AccountsInUse(); ++i) {
            const Account& a = AccountTable[i];
            if (!a.Update) continue;
            if (interval == 0 || a.RetryDelay < interval)
                interval = a.RetryDelay < defaultInterval ? defaultInterval : a.RetryDelay;
            --balance;
        }
    }

    ReportOutcome(lastFailure, balance);

    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (int i = 0; i < AccountsInUse(); ++i) {
            Account& a = AccountTable[i];
            if (!a.Update) continue;
            a.RetryDelay = interval < a.RetryDelay ? a.RetryDelay - interval : 0;
        }
    }
    return interval;
}

// The turn is given back on every way out.
class TurnHolder {
public:
    explicit TurnHolder(PassTurnId turn) : turn_(turn) { AwaitPassTurn(turn_); }
    ~TurnHolder() { EndPassTurn(turn_); }
    TurnHolder(const TurnHolder&) = delete;
    TurnHolder& operator=(const TurnHolder&) = delete;

private:
    PassTurnId turn_;
};
}  // namespace

int RunUpdatePassInTurn(PassKind kind, PassTurnId turn) {
    TurnHolder holder(turn);
    PassIdle = 0;
    LogEvent(LogDetail, LoadText(IDS_CHECKING).c_str());

    int connected = 1;
    if (ConnectionPreference() == 0) {
        connected = CheckDialUpConnection();
        // Without a usable dial-up library the pass goes on as on a network.
        if (connected == -1) connected = 1;
    }

    uint32_t interval = DefaultInterval();
    if (connected == 1) {
        interval = UpdateAccounts(kind, interval);
    } else if (connected == 0 && FailureShown == 0) {
        SetTrayState(TrayDisabled, LoadText(IDS_PASS_NO_CONNECTION_TIP).c_str());
        SetFlashing(false);
    }

    // A settings window stops the timers until it closes (and re-arms them).
    if (interval != 0 && Disabled == 0 && !SettingsEditOpen()) ArmTimer(IDT_UPDATE, interval);
    // PassIdle := 1 comes with the end of the turn, unless another pass waits.
    return 0;
}

int RunUpdatePass(PassKind kind) { return RunUpdatePassInTurn(kind, RequestPassTurn()); }
