// A reload takes a turn in the queue of update passes, so no pass can run
// while the records are reloaded, and waits while a settings window is open.
#include "engine/settings_reload.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/pass_gate.h"
#include "core/pass_state.h"
#include "core/event_log.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_persistence.h"

namespace {
constexpr uint32_t kRetryMs = 250;
bool g_pending = false;  // main thread only

bool Quiet() {
    // A settings window open holds edits of its own.
    return PassesQueued() == 0 && !SettingsEditOpen();
}

void ReloadWhenQuiet() {
    if (!g_pending) return;
    if (!Quiet()) {
        ArmTimer(IDT_RELOAD, kRetryMs);
        return;
    }
    StopTimer(IDT_RELOAD);
    g_pending = false;
    // Passes are only started from this thread, so the turn comes at once;
    // holding it keeps any other pass out until the records are whole again.
    PassTurnId turn = RequestPassTurn();
    AwaitPassTurn(turn);
    int32_t before, after, firstCheck;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        before = Prefs.AccountCount;
        ReloadSettings();
        after = Prefs.AccountCount;
        firstCheck = Prefs.FirstCheck;
    }
    // Told inside the turn, so that the line never follows a pass that
    // started after the reload.
    LogEvent(LogVerbose, "Settings reloaded from the registry.");
    EndPassTurn(turn);
    // The first account: the pass schedule starts as at a start with accounts.
    if (before < 1 && after >= 1 && !Disabled) ArmTimer(IDT_UPDATE, static_cast<uint32_t>(firstCheck) * 1000u);
}
}  // namespace

void RequestSettingsReload() {
    g_pending = true;
    ReloadWhenQuiet();
}

void RetrySettingsReload() { ReloadWhenQuiet(); }

bool SettingsReloadPending() { return g_pending; }
