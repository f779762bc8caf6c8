// The one way the engine shows a notice box: the system's box on the calling
// thread, nothing in service mode, or whatever a test installs.
#pragma once

// Shows the notice and returns when the user has closed it.
void ShowNoticeBox(const char* text);
// Closes the notice boxes still open on other threads (only those shown
// through ShowNoticeBox); they are gone when it returns.
void CloseNoticeBox();

// Service mode: nobody is there to answer, so no box is shown at all.
void SetNoticeBoxesSuppressed(bool suppressed);

// Replaces the system's box (tests, other front ends); a member left null
// keeps the system's behaviour for that call.
struct NoticeBoxHooks {
    void (*Show)(const char* text) = nullptr;
    void (*Close)() = nullptr;
};
void SetNoticeBoxHooks(const NoticeBoxHooks& hooks);
