// A set of replaceable hooks that any thread may read while another installs
// new ones: readers get a whole copy, never a half-written set.
#pragma once
#include <mutex>

template <typename Hooks>
class HookSlot {
public:
    Hooks Get() const {
        std::lock_guard<std::mutex> lock(lock_);
        return hooks_;
    }
    void Set(const Hooks& hooks) {
        std::lock_guard<std::mutex> lock(lock_);
        hooks_ = hooks;
    }

private:
    mutable std::mutex lock_;
    Hooks hooks_{};
};
