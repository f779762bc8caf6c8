// The run-time values through which the menu commands and the update engine
// talk: pass kinds, flags, timers and tray states.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "resources/resource.h"

enum PassKind : int32_t { Automatic = 0, Manual = 1, Forced = 2, Offline = 3 };

// Single words shared by the window thread and the pass threads; atomics so
// that each read and write is whole.
extern std::atomic<int32_t> Disabled;
extern std::atomic<int32_t> FailureShown;
extern std::atomic<int32_t> PassIdle;
extern std::atomic<int32_t> ForceNextUpdate;
extern std::atomic<int32_t> NotifyForced;
extern std::atomic<int32_t> NotifyOffline;
extern std::atomic<int32_t> NotifyOncePending;
extern std::atomic<int32_t> ManualCommandBusy;
extern std::atomic<int32_t> NotDueCount;
// Set once a pass found no address and said so in the log window; cleared
// when an address is found again, so a lasting outage is reported once.
extern std::atomic<int32_t> NoAddressReported;

// A pass's report of its outcome on the tray (FailureShown, the failed state,
// the flash timer) and the user's acknowledgement of a shown failure each run
// whole under this lock, so that the flag, the tray and the flashing agree
// whichever comes first. Held only across tray and timer calls, never across
// anything that waits for the window thread.
std::mutex& FailureReportLock();

// Puts every flag back to its process-start value.
void ResetPassFlags();

// SleepTime when the address comes from a web page, else 30000 ms. A stored
// SleepTime outside the range the properties window offers (one minute to
// one day) counts as the nearest end of it, so that no hand-edited value can
// make the client hammer a server.
constexpr int32_t ShortestSleepTime = 60000;
constexpr int32_t LongestSleepTime = 86400000;
uint32_t DefaultInterval();

// IDT_UPDATE, IDT_FLASH and IDT_VERSION come from the resource ids.
using TimerId = int32_t;

enum TrayState : int32_t {
    TrayDisabled = 0,
    TrayEnabled = 1,
    TrayDefault = 2,
    TrayConnecting = 3,
    TrayFailed = 4,
};

// Through the installed front end (core/front_end.h).
void SetTrayState(TrayState state, const char* tooltip = nullptr);
void SetFlashing(bool on);
// Arming IDT_UPDATE or IDT_VERSION does nothing while the client is disabled.
void ArmTimer(TimerId id, uint32_t milliseconds);
void StopTimer(TimerId id);
