// A front end for one test's life: each call goes to the function the test
// set for it (none: nothing happens). Installed on construction; the one
// before it comes back on destruction.
#pragma once
#include <functional>

#include "core/front_end.h"

// Takes the place of the program's front end while a test runs. Each override hands its arguments
// to the function in its slot, so a test fills just the slots it looks at. Construction and
// destruction work as a stack: nested objects must end in reverse order, as locals do, or an older
// front end is put back too early.
class TestFrontEnd : public FrontEnd {
public:
    // The current front end is noted before this one is installed; the other way round previous_
    // would point to this object. It is not owned and must outlive this one.
    TestFrontEnd() : previous_(&CurrentFrontEnd()) { InstallFrontEnd(this); }
    ~TestFrontEnd() override { InstallFrontEnd(previous_); }
    TestFrontEnd(const TestFrontEnd&) = delete;
    TestFrontEnd& operator=(const TestFrontEnd&) = delete;

    // The slots have no lock, so set them before another thread can call in.
    std::function<void(TrayState, const char*)> OnTrayState;
    std::function<void(TimerId, uint32_t)> OnArmTimer;
    std::function<void(TimerId)> OnStopTimer;
    std::function<void(int32_t, const char*)> OnTrayShown;
    std::function<void(int, const char*)> OnStatusChanged;
    std::function<void(int)> OnUpdateCleared;
    std::function<void()> OnDonatorCleared;
    std::function<void()> OnLogWindowNeeded;
    std::function<void()> OnLogChanged;
    // None set: the notice goes to the system's box.
    std::function<bool(const char*)> OnShowNotice;
    std::function<void()> OnCloseNotices;

    void ShowTrayState(TrayState state, const char* tooltip) override {
        // Calling an empty std::function throws, hence the check here and in the other overrides.
        if (OnTrayState) OnTrayState(state, tooltip);
    }
    void ArmTimer(TimerId id, uint32_t milliseconds) override {
        if (OnArmTimer) OnArmTimer(id, milliseconds);
    }
    void StopTimer(TimerId id) override {
        if (OnStopTimer) OnStopTimer(id);
    }
    void TrayShown(int32_t state, const char* tooltip) override {
        if (OnTrayShown) OnTrayShown(state, tooltip);
    }
    void AccountStatusChanged(int index, const char* text) override {
        if (OnStatusChanged) OnStatusChanged(index, text);
    }
    void AccountUpdateCleared(int index) override {
        if (OnUpdateCleared) OnUpdateCleared(index);
    }
    void DonatorCleared() override {
        if (OnDonatorCleared) OnDonatorCleared();
    }
    void LogWindowNeeded() override {
        if (OnLogWindowNeeded) OnLogWindowNeeded();
    }
    void LogChanged() override {
        if (OnLogChanged) OnLogChanged();
    }
    // An unset slot and a function that returns false look the same to the caller, so a test can
    // watch a notice and still let it go on.
    bool ShowNotice(const char* text) override { return OnShowNotice && OnShowNotice(text); }
    void CloseNotices() override {
        if (OnCloseNotices) OnCloseNotices();
    }

private:
    FrontEnd* previous_;
};
