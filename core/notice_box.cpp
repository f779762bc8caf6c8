// Notices: the front end's own, the system's box, or none when suppressed.
#include "core/notice_box.h"

#include <atomic>

#include "core/front_end.h"
#include "os/notice_box.h"

namespace {
std::atomic<bool> g_suppressed{false};
}  // namespace

void ShowNoticeBox(const char* text) {
    if (g_suppressed) return;
    const char* shown = text ? text : "";
    if (!CurrentFrontEnd().ShowNotice(shown)) OsShowNoticeBox(shown);
}

void CloseNoticeBox() {
    CurrentFrontEnd().CloseNotices();
    OsCloseNoticeBoxes();
}

void SetNoticeBoxesSuppressed(bool suppressed) { g_suppressed = suppressed; }
