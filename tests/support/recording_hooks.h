// A recording fake of the tray and timer hooks, installed for one test's life.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "core/pass_state.h"

class RecordingHooks {
public:
    RecordingHooks();
    ~RecordingHooks();
    std::vector<std::string> Events() const;
    void Clear();
    // The last tray state and tooltip shown, -1 when none.
    int LastTrayState() const;
    std::string LastTooltip() const;
};
