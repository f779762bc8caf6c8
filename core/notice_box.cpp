// The notice-box seam: the system's box unless suppressed or replaced.
#include "core/notice_box.h"

#include <atomic>

#include "core/hook_slot.h"
#include "os/notice_box.h"

namespace {
std::atomic<bool> g_suppressed{false};
HookSlot<NoticeBoxHooks> g_hooks;
}  // namespace

void ShowNoticeBox(const char* text) {
    if (g_suppressed) return;
    NoticeBoxHooks h = g_hooks.Get();
    if (h.Show)
        h.Show(text ? text : "");
    else
        OsShowNoticeBox(text ? text : "");
}

void CloseNoticeBox() {
    NoticeBoxHooks h = g_hooks.Get();
    if (h.Close)
        h.Close();
    else
        OsCloseNoticeBoxes();
}

void SetNoticeBoxesSuppressed(bool suppressed) { g_suppressed = suppressed; }

void SetNoticeBoxHooks(const NoticeBoxHooks& hooks) { g_hooks.Set(hooks); }

