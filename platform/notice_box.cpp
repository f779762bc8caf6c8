// The notice-box seam: the system's box unless suppressed or replaced.
#include "platform/notice_box.h"

#include <atomic>
#include <mutex>

#include "os/notice_box.h"

namespace {
// Notices and close requests go to the installed hooks, or to the system's box where a hook is
// empty. g_lock guards both hook slots, while the atomic suppression flag is read without it.
// Hooks are copied under the lock and called after its release, so a hook may itself install
// others without deadlock.
std::atomic<bool> g_suppressed{false};
std::mutex g_lock;
NoticeBoxHooks g_hooks;
void (*g_closed)() = nullptr;

NoticeBoxHooks Hooks() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_hooks;
}
}  // namespace

void ShowNoticeBox(const char* text) {
    if (g_suppressed) return;
    NoticeBoxHooks h = Hooks();
    if (h.Show)
        h.Show(text ? text : "");
    else
        OsShowNoticeBox(text ? text : "");
    void (*closed)();
    {
        // Read only after the notice call returned, so a hook set meanwhile still runs. Suppressed
        // notices never get here.
        std::lock_guard<std::mutex> lock(g_lock);
        closed = g_closed;
    }
    if (closed) closed();
}

void CloseNoticeBox() {
    // Suppression is not checked: a box opened before it was switched on can still be closed.
    NoticeBoxHooks h = Hooks();
    if (h.Close)
        h.Close();
    else
        OsCloseNoticeBoxes();
}

void SetNoticeBoxesSuppressed(bool suppressed) { g_suppressed = suppressed; }
bool NoticeBoxesSuppressed() { return g_suppressed; }

void SetNoticeBoxHooks(const NoticeBoxHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_hooks = hooks;
}

void SetNoticeBoxClosedHook(void (*closed)()) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_closed = closed;
}
