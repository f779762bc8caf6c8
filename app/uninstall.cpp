// Uninstall: service first (a running one is stopped), then the running
// desktop instance is asked to exit, then the product key and the Run value.
#include "app/uninstall.h"

#include <cctype>
#include <cstring>
#include <string>

#include "os/desktop_host.h"
#include "os/logon_entry.h"
#include "os/paths.h"
#include "os/process_services.h"
#include "os/question_box.h"
#include "os/registry.h"
#include "app/program_main.h"
#include "app/service_mode.h"
#include "resources/resource.h"

namespace {
constexpr char kProductKey[] = "Software\\Quillon Inc\\Skyvane";
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValue[] = "Skyvane";
// Lets a running instance finish its shutdown (which saves its settings)
// before the key is deleted; one still there after this has the last word
// on the key, so nothing is deleted.
constexpr unsigned kInstanceExitWaitMs = 5000;
constexpr unsigned kInstanceCheckMs = 100;

bool InstanceEnded() {
    for (unsigned waited = 0; waited < kInstanceExitWaitMs; waited += kInstanceCheckMs) {
        if (!OsDesktopInstanceRunning()) return true;
        OsSleepMs(kInstanceCheckMs);
    }
    return !OsDesktopInstanceRunning();
}
}  // namespace

bool IsUninstallCommand(const char* commandLine) {
    if (!commandLine) return false;
    static const char kWord[] = "unstall";
    for (size_t i = 0; i < sizeof kWord - 1; ++i) {
        if (std::tolower(static_cast<unsigned char>(commandLine[i])) != kWord[i]) return false;
    }
    return true;
}

bool Uninstall() {
    if (IsServiceCapableOs() > 0 && !RemoveService()) return false;
    if (OsDesktopPostToRunningInstance(IDM_EXIT) && !InstanceEnded()) return false;
    OsRegDeleteTree(OsRegLocalMachine(), kProductKey);
    // The session's own log-on entry goes with the Run value (POSIX: the
    // XDG autostart file; nothing on Windows).
    bool logonEntryGone = OsSetLogonEntry(false, OsModulePath());
    OsRegKey raw = nullptr;
    if (OsRegCreateKey(OsRegCurrentUser(), kRunKey, raw) != OsRegOk) return logonEntryGone;
    OsRegKeyHandle key(raw);
    uint32_t type = 0;
    uint32_t size = 0;
    int32_t found = OsRegQueryValue(key.Get(), kRunValue, &type, nullptr, &size);
    if (found != OsRegOk && found != OsRegMoreData) return logonEntryGone;
    return OsRegDeleteValue(key.Get(), kRunValue) == OsRegOk && logonEntryGone;
}

void RunUninstallMode() {
    if (!OsAskYesNo("Are you sure to unstall Skyvane", "UNSTALL", OsBoxIcon::Warning)) return;
    if (Uninstall())
        OsShowBox("UNSTALL SUCCESS\r\nYOU should DEL The File", "unstall", OsBoxIcon::Information);
    else
        OsShowBox("UNSTALL Fail", "UNSTALL", OsBoxIcon::Error);
}
