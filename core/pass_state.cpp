// Run-time flags shared by the commands and the passes, and the hooks through
// which the engine reaches the tray and the main window's timers.
#include "core/pass_state.h"

#include <mutex>

#include "core/front_end.h"
#include "core/records.h"

// Holds the process-wide flags of the passes and turns tray and timer requests into calls on
// whichever front end is installed at that moment. SetFlashing goes through ArmTimer and StopTimer
// here, so the test for the disabled client sits in one place. DefaultInterval reads the
// preferences under RecordsLock, so a caller already holding that recursive lock may call it.
std::atomic<int32_t> Disabled{0};
std::atomic<int32_t> FailureShown{0};
std::atomic<int32_t> PassIdle{1};
std::atomic<int32_t> ForceNextUpdate{1};
std::atomic<int32_t> NotifyForced{0};
std::atomic<int32_t> NotifyOffline{0};
std::atomic<int32_t> NotifyOncePending{0};
std::atomic<int32_t> ManualCommandBusy{0};
std::atomic<int32_t> NotDueCount{0};
std::atomic<int32_t> NoAddressReported{0};

namespace {
}  // namespace

std::mutex& FailureReportLock() {
    static std::mutex lock;
    return lock;
}

// Each value must match the initializer above. The stores are separate, so another thread can see
// a half-reset set.
void ResetPassFlags() {
    Disabled = 0;
    FailureShown = 0;
    PassIdle = 1;
    ForceNextUpdate = 1;
    NotifyForced = 0;
    NotifyOffline = 0;
    NotifyOncePending = 0;
    ManualCommandBusy = 0;
    NotDueCount = 0;
    NoAddressReported = 0;
}

// With Connection 2, a SleepTime of 5000 gives 60000.
uint32_t DefaultInterval() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    if (Prefs.Connection != 2) return 30000;
    int32_t sleep = Prefs.SleepTime;
    if (sleep < ShortestSleepTime) sleep = ShortestSleepTime;
    if (sleep > LongestSleepTime) sleep = LongestSleepTime;
    return static_cast<uint32_t>(sleep);
}

void SetTrayState(TrayState state, const char* tooltip) {
    CurrentFrontEnd().ShowTrayState(state, tooltip);
}

void SetFlashing(bool on) {
    if (on)
        ArmTimer(IDT_FLASH, 500);
    else
        StopTimer(IDT_FLASH);
}

void ArmTimer(TimerId id, uint32_t milliseconds) {
    // IDT_FLASH still passes while disabled; a timer already running needs StopTimer.
    if ((id == IDT_UPDATE || id == IDT_VERSION) && Disabled != 0) return;
    CurrentFrontEnd().ArmTimer(id, milliseconds);
}

void StopTimer(TimerId id) {
    CurrentFrontEnd().StopTimer(id);
}
