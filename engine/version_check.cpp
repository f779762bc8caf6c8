// The version check: one read of the maker's version page, the comparison
// with the own version, and the offer to download a newer one, once per
// version. One check at a time on the whole machine.
#include "engine/version_check.h"

#include <cstring>
#include <mutex>

#include "engine/http_exchange.h"
#include "core/pass_state.h"
#include "engine/request_composer.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "os/named_mutex.h"
#include "engine/download_offer.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_persistence.h"

namespace {
const char kVersionPageRequest[] = "GET ###SERVER###/skyvane/client/Version.html HTTP/1.1\r\n";
constexpr int32_t kMakerWebPort = 80;
constexpr size_t kMaxLogLine = 1023;

// The machine-wide hold of one check, given up on every way out.
class MachineWideHold {
public:
    explicit MachineWideHold(const char* name) : mutex_(OsCreateNamedMutex(name)) {
        held_ = OsTryTakeNamedMutex(mutex_);
    }
    ~MachineWideHold() {
        if (held_) OsReleaseNamedMutex(mutex_);
        OsCloseNamedMutex(mutex_);
    }
    MachineWideHold(const MachineWideHold&) = delete;
    MachineWideHold& operator=(const MachineWideHold&) = delete;
    bool Held() const { return held_; }

private:
    OsNamedMutex mutex_;
    bool held_ = false;
};

std::string Cut(const std::string& text, size_t length) {
    return text.size() > length ? text.substr(0, length) : text;
}

void Log(int32_t flags, int id) { LogEvent(flags, LoadText(id).c_str()); }

// Steps from the log line to the end of the exchange; the result.
int CheckOnce() {
    int result = -1;
    Log(1, IDS_VERSION_CHECKING);
    char buffer[RequestBufferSize];
    const char* host = EndpointHost(EndpointRole::MakerWeb);
    ExchangeSocket socket = StartSocket();
    ComposePlainRequest(host, kVersionPageRequest, buffer);
    // A Servers override that names a port moves the web server's port too.
    int32_t port = EndpointPortOverride(EndpointRole::MakerWeb);
    if (ConnectAndSend(socket, host, port > 0 ? port : kMakerWebPort, buffer) == 1) {
        // The whole page, not just its first piece.
        int n = ReceiveAll(socket, buffer, ReplyBufferSize);
        if (n > 0) {
            LogEvent(LogVerbose, Cut(FormatTextId(IDS_VERSION_RECEIVED, buffer), kMaxLogLine).c_str());
            VersionPage page = ReadVersionPage(buffer);
            if (!page.HasVersion) {
                Log(LogVerbose | LogAlert, IDS_NO_VERSION_INFO);
            } else {
                Log(LogVerbose, IDS_VERSION_FOUND);
                std::string own = Cut(LoadText(IDS_USER_AGENT_VERSION), MaxVersionLength);
                if (CompareVersions(own.c_str(), page.Version.c_str()) != -1) {
                    Log(1, IDS_VERSION_CURRENT);
                } else {
                    LogEvent(1, FormatTextId(IDS_NEW_VERSION_LOG, page.Version.c_str()).c_str());
                    std::string last;
                    {
                        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                        last.assign(Prefs.LastVersion, strnlen(Prefs.LastVersion, sizeof Prefs.LastVersion));
                    }
                    if (CompareVersions(last.c_str(), page.Version.c_str()) == -1) {
                        std::string message = FormatTextId(IDS_NEW_VERSION, page.Version.c_str(), own.c_str());
                        if (page.HasRemark) message += LoadText(IDS_NEW_FEATURES) + page.Remark;
                        message += LoadText(IDS_DOWNLOAD_NOW);
                        if (AskToDownload(message.c_str(), LoadText(IDS_NEW_VERSION_CAPTION).c_str()))
                            OpenDownloadPageForNewVersion();
                        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                        std::memset(Prefs.LastVersion, 0, sizeof Prefs.LastVersion);
                        std::memcpy(Prefs.LastVersion, page.Version.data(), page.Version.size());
                        if (Preferences* stored = StoredPreferences())
                            std::memcpy(stored->LastVersion, Prefs.LastVersion, sizeof stored->LastVersion);
                    }
                }
                result = 0;
            }
        }
    }
    EndSocket(socket);
    return result;
}
}  // namespace

int RunVersionCheck(int) {
    int result;
    {
        MachineWideHold hold(VersionCheckMutexName);
        if (!hold.Held()) return -1;
        result = CheckOnce();
    }
    bool versionCheck;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        versionCheck = Prefs.VersionCheck != 0;
    }
    // A settings window stops the timers until it closes (and re-arms them).
    if (versionCheck && Disabled == 0 && !SettingsEditOpen()) ArmTimer(IDT_VERSION, VersionCheckInterval);
    return result;
}
