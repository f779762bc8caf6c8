// The one way the layers below the windows reach what the user sees: the
// tray and the main window's timers, the settings windows' live view of an
// account, the log window, and notices for front ends with a screen of
// their own. The desktop start installs its front end; the service installs
// one with nothing behind its windows; with none installed every call does
// nothing.
#pragma once
#include <cstdint>

#include "core/pass_state.h"
#include "os/tray_shell.h"

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The tray: the state a pass reached and its tooltip (null: the state's own).
    virtual void ShowTrayState(TrayState, const char* /*tooltip*/) {}
    // The main window's timers; any thread.
    virtual void ArmTimer(TimerId, uint32_t /*milliseconds*/) {}
    virtual void StopTimer(TimerId) {}
    // The tray as the shell now shows it (both flash images alike, -1: the
    // icon removed), for front ends that draw the tray themselves.
    virtual void TrayShown(int32_t /*state*/, const char* /*tooltip*/) {}

    // The settings windows, from a pass's thread with no lock held, after the
    // change is in the record: index is the account's place in AccountTable
    // (-1: none).
    virtual void AccountStatusChanged(int /*index*/, const char* /*text*/) {}
    virtual void AccountUpdateCleared(int /*index*/) {}
    virtual void DonatorCleared() {}

    // The log window: made (hidden) when the first kept event comes, and
    // repainted after each new line.
    virtual void LogWindowNeeded() {}
    virtual void LogChanged() {}

    // The tray menu, loaded and set up for this showing: true when the front
    // end showed it itself (the terminal draws it), false to leave it to the
    // shell (OsTrackTrayMenu).
    virtual bool TrackTrayMenu(OsMenu /*menu*/, uint32_t /*window*/) { return false; }
    // Notice boxes, from any thread: true when the front end showed the
    // notice on its own screen; false leaves it to the system's box.
    virtual bool ShowNotice(const char* /*text*/) { return false; }
    // Closes the notices the front end shows itself.
    virtual void CloseNotices() {}
};

// Null: none again. The front end must outlive its installation.
void InstallFrontEnd(FrontEnd* frontEnd);
FrontEnd& CurrentFrontEnd();
