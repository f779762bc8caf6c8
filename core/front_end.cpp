// The installed front end, or one that does nothing.
#include "core/front_end.h"

#include <atomic>

namespace {
FrontEnd g_none;
std::atomic<FrontEnd*> g_current{nullptr};
}  // namespace

void InstallFrontEnd(FrontEnd* frontEnd) { g_current = frontEnd; }

FrontEnd& CurrentFrontEnd() {
    FrontEnd* current = g_current.load();
    return current ? *current : g_none;
}
