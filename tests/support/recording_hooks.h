// A front end that records every tray and timer request, installed for one
// test's life; its other calls can be set as on any test front end.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "core/pass_state.h"
#include "support/test_front_end.h"

class RecordingHooks : public TestFrontEnd {
public:
    RecordingHooks();
    std::vector<std::string> Events() const;
    void Clear();
    // The last tray state and tooltip shown, -1 when none.
    int LastTrayState() const;
    std::string LastTooltip() const;
};
