// The auto-start entry: the quoted program path under "Skyvane" in the
// per-user Run key, written or removed after every settings save.
#include "settings/auto_start.h"

#include <string>

#include "os/logon_entry.h"
#include "os/paths.h"
#include "os/registry.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "settings/registry_store.h"

namespace {
const char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char ValueName[] = "Skyvane";

void Log(int32_t flags, int id) { LogEvent(flags, LoadText(id).c_str()); }
}  // namespace

void SetAutoStart(int32_t enable) {
    std::string path = OsModulePath();
    if (path.empty()) {
        Log(LogAlert | LogVerbose, 216);
        return;
    }
    OsRegKey raw = nullptr;
    // Removing the entry needs no Run key: where there is none (a fresh
    // Linux machine root), there is nothing to remove and nothing to create.
    int32_t opened = enable ? OsRegCreateKey(OsRegCurrentUser(), RunKey, raw)
                            : OsRegOpenKey(OsRegCurrentUser(), RunKey, OsRegAccess::ReadWrite, raw);
    if (opened == OsRegBadStore) LogRegistryAlerts();
    if (opened != OsRegOk && !(opened == OsRegNotFound && !enable)) {
        Log(LogAlert | LogVerbose, 215);
        return;
    }
    OsRegKeyHandle key(raw);
    if (enable) {
        std::string quoted = "\"" + path + "\"";
        OsRegSetValue(key.Get(), ValueName, OsRegTypeText, quoted.c_str(), static_cast<uint32_t>(quoted.size() + 1));
    } else if (raw) {
        OsRegDeleteValue(key.Get(), ValueName);
    }
    key.Reset();
    if (!OsSetLogonEntry(enable != 0, path)) {
        Log(LogAlert | LogVerbose, 215);
        return;
    }
    Log(LogVerbose, enable ? 213 : 214);
}
