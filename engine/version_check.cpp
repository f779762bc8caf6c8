// The version check: one read of the maker's version page, the comparison
// with the own version, and the offer to download a newer one, once per
// version. One check at a time on the whole machine.
#include "engine/version_check.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/http_exchange.h"
#include "engine/pass_state.h"
#include "engine/request_composer.h"
#include "engine/text_format.h"
#include "engine/update_tables.h"
#include "os/named_mutex.h"
#include "platform/download_offer.h"
#include "platform/event_log.h"
#include "resources/load_text.h"
#include "resources/resource.h"
#include "settings/records.h"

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

// One part of a version text: [begin, end) without the dots.
struct Part {
    const char* Begin = nullptr;
    const char* End = nullptr;
    bool Exists() const { return Begin != nullptr; }
    bool NonEmpty() const { return Begin && End > Begin; }
};

Part FirstPart(const char* text, const char* end) {
    const char* dot = static_cast<const char*>(std::memchr(text, '.', end - text));
    return Part{text, dot ? dot : end};
}

Part NextPart(const Part& part, const char* end) {
    if (!part.Exists() || part.End >= end) return Part{};  // no further "."
    return FirstPart(part.End + 1, end);
}

// The decimal number at the part's start, as atoi reads it, without its
// undefined overflow.
long long PartValue(const Part& part) {
    char digits[MaxVersionLength + 1] = {};
    std::memcpy(digits, part.Begin, part.End - part.Begin);
    return std::strtoll(digits, nullptr, 10);
}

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
        int n = ReceiveOnce(socket, buffer, ReplyBufferSize - 1);
        if (n > 0) {
            buffer[n] = '\0';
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

VersionPage ReadVersionPage(const char* reply) {
    VersionPage page;
    if (!reply) return page;
    static const char kVersion[] = "VERSION:";
    static const char kRemark[] = "REMARK:";
    const char* version = std::strstr(reply, kVersion);
    const char* remark = std::strstr(reply, kRemark);
    const char* remarkEnd = remark ? std::strstr(remark, "-->") : nullptr;
    if (version) {
        page.HasVersion = true;
        const char* start = version + sizeof kVersion - 1;
        const char* space = std::strchr(start, ' ');
        size_t length = space ? static_cast<size_t>(space - start) : std::strlen(start);
        page.Version.assign(start, length > MaxVersionLength ? MaxVersionLength : length);
    }
    if (remark && remarkEnd) {
        page.HasRemark = true;
        const char* start = remark + sizeof kRemark - 1;
        // "-->" is searched from "REMARK:" on, so it may overlap the marker's end.
        page.Remark = remarkEnd > start ? std::string(start, remarkEnd) : std::string();
    }
    return page;
}

int CompareVersions(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    const char* aEnd = a + strnlen(a, MaxVersionLength);
    const char* bEnd = b + strnlen(b, MaxVersionLength);
    Part pa = FirstPart(a, aEnd);
    Part pb = FirstPart(b, bEnd);
    for (;;) {
        if (!pa.NonEmpty() || !pb.NonEmpty()) {
            if (pa.NonEmpty()) return 1;
            if (pb.NonEmpty()) return -1;
            return 0;
        }
        long long va = PartValue(pa);
        long long vb = PartValue(pb);
        if (va != vb) return va > vb ? 1 : -1;
        pa = NextPart(pa, aEnd);
        pb = NextPart(pb, bEnd);
        if (!pa.Exists()) return pb.NonEmpty() ? -1 : 0;
    }
}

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
    if (versionCheck && Disabled == 0) ArmTimer(IDT_VERSION, VersionCheckInterval);
    return result;
}
