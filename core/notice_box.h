// The one way the engine shows a notice box: on the front end's own screen
// when it has one, else the system's box on the calling thread; nothing in
// service mode.
#pragma once

// Shows the notice and returns when the user has closed it (at once when the
// front end shows it on its own screen).
void ShowNoticeBox(const char* text);
// Closes the notice boxes still open on other threads (only those shown
// through ShowNoticeBox); they are gone when it returns.
void CloseNoticeBox();

// Service mode: nobody is there to answer, so no box is shown at all.
void SetNoticeBoxesSuppressed(bool suppressed);
