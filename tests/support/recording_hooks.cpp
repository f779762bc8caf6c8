// Records every tray and timer request as a line such as "arm 1 30000".
#include "support/recording_hooks.h"

#include <string>

namespace {
// Turns tray and timer calls into text lines in one list, which tests read back as copies. The
// constructor empties the record and puts three plain functions into the slots of the base class.
// Record and lock belong to the whole program, not to an object, so making a second RecordingHooks
// wipes what the first one recorded.
std::mutex g_lock;
std::vector<std::string> g_events;
int g_state = -1;
std::string g_tooltip;

void Tray(TrayState state, const char* tooltip) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_state = state;
    g_tooltip = tooltip ? tooltip : "";
    // State 2 without a tooltip gives "tray 2", with "ok" it gives "tray 2 ok".
    g_events.push_back("tray " + std::to_string(state) + (tooltip ? std::string(" ") + tooltip : ""));
}
void Arm(TimerId id, uint32_t ms) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.push_back("arm " + std::to_string(id) + " " + std::to_string(ms));
}
void Stop(TimerId id) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.push_back("stop " + std::to_string(id));
}
}  // namespace

RecordingHooks::RecordingHooks() {
    Clear();
    OnTrayState = Tray;
    OnArmTimer = Arm;
    OnStopTimer = Stop;
}

std::vector<std::string> RecordingHooks::Events() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_events;
}

void RecordingHooks::Clear() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.clear();
    g_state = -1;
    g_tooltip.clear();
}

int RecordingHooks::LastTrayState() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_state;
}

std::string RecordingHooks::LastTooltip() const {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_tooltip;
}
