// Pass control state: start values, the default interval and the timer rule.
#include "core/pass_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "support/recording_hooks.h"

TEST(PassState, FlagsStartWithPassIdleAndForceNextUpdateOnly) {
    // The flags are globals that other tests change, so the start values are restored first.
    ResetPassFlags();
    EXPECT_EQ(PassIdle, 1);
    EXPECT_EQ(ForceNextUpdate, 1);
    for (auto* f : {&Disabled, &FailureShown, &NotifyForced, &NotifyOffline, &NotifyOncePending,
                    &ManualCommandBusy, &NotDueCount})
        EXPECT_EQ(f->load(), 0);
}

TEST(PassState, DefaultIntervalFollowsConnectionWithinOneMinuteAndOneDay) {
    struct Case { int connection; int sleep; uint32_t expected; };
    // Connection 2 uses SleepTime, held between 60000 and 86400000; 0 and 1 give 30000 whatever it
    // is. -1 must give the lower bound, so it has to be compared as a signed number.
    for (Case c : {Case{2, 300000, 300000}, Case{0, 300000, 30000}, Case{1, 5, 30000}, Case{2, 60000, 60000},
                   Case{2, 1, 60000}, Case{2, 0, 60000}, Case{2, -1, 60000}, Case{2, 86400000, 86400000},
                   Case{2, 86400001, 86400000}, Case{2, 2147483647, 86400000}}) {
        Prefs.Connection = c.connection;
        Prefs.SleepTime = c.sleep;
        EXPECT_EQ(DefaultInterval(), c.expected) << c.connection << " " << c.sleep;
    }
}

TEST(PassState, UpdateAndVersionTimersAreNeverArmedWhileDisabled) {
    RecordingHooks rec;
    ResetPassFlags();
    Disabled = 1;
    ArmTimer(IDT_UPDATE, 1000);
    ArmTimer(IDT_VERSION, 1000);
    // Being disabled doesn't stop the flash timer: this call gives "arm 2 500", the first event
    // expected, as the two calls before it leave none.
    SetFlashing(true);
    Disabled = 0;
    ArmTimer(IDT_UPDATE, 2000);
    SetFlashing(false);
    std::vector<std::string> expected = {"arm 2 500", "arm 1 2000", "stop 2"};
    EXPECT_EQ(rec.Events(), expected);
}
