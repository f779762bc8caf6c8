// One account's update: find the address, decide whether it is due, send the
// update or offline request and let the reply decide the account's state.
#include "engine/account_update.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/http_exchange.h"
#include "engine/reply_interpreter.h"
#include "engine/request_composer.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "engine/web_address.h"
#include "os/clock.h"
#include "core/event_log.h"
#include "core/notice_box.h"
#include "core/load_text.h"
#include "resources/resource.h"

namespace {
const char kBadCredentialsNotice[] = "用户名和密码错误!";
constexpr uint32_t ReceiveFailureDelay = 60000;
constexpr uint32_t CommunicationFailureDelay = 900000;
constexpr int32_t MinimumForcedUpdateMinutes = 20;

// The log's rendering of a time: M/d/yy H:mm:ss in local time.
std::string TimeStampText(int32_t time) {
    OsLocalTimeParts t;
    if (!OsBreakDownLocalTime(time, t)) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%02d %d:%02d:%02d", t.Month, t.Day, t.Year % 100, t.Hour, t.Minute,
                  t.Second);
    return text;
}

std::string NotDueStatus(int32_t lastUpdate) {
    std::string text = LoadText(IDS_NOT_DUE);
    size_t at = text.find("%c");
    if (at != std::string::npos) text.replace(at, 2, TimeStampText(lastUpdate));
    if (text.size() > 1024) text.resize(1024);
    return text;
}

void SetTextStatus(Account& account, int id) { SetAccountStatus(account, LoadText(id).c_str()); }

template <size_t N>
bool HasControl(const char (&field)[N]) {
    for (size_t i = 0; i < N && field[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// RecordsLock() held. A value that goes into the request (or its log lines)
// with a control character in it, or none: a CR LF there would end the
// request line and start a header of its own.
struct ControlValue {
    const char* Name = nullptr;
    const char* Text = nullptr;
    size_t Width = 0;
};
ControlValue ValueWithControl(const Account& a, PassKind kind) {
    if (HasControl(a.HostName)) return {"HostName", a.HostName, sizeof a.HostName};
    if (HasControl(a.UserName)) return {"UserName", a.UserName, sizeof a.UserName};
    if (HasControl(a.MailExtender)) return {"MailExtender", a.MailExtender, sizeof a.MailExtender};
    if (kind == Offline && HasControl(Prefs.OfflineIP)) return {"OfflineIP", Prefs.OfflineIP, sizeof Prefs.OfflineIP};
    return {};
}

// The account's user name for a log line, control characters shown as '?'.
std::string Printable(const char* text, size_t width) {
    std::string out(text, strnlen(text, width));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// Told once for each account and value, not at every pass.
bool FirstRefusal(const std::string& what) {
    static std::mutex lock;
    static std::string last[MaxAccounts];
    static size_t next = 0;
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& l : last)
        if (l == what) return false;
    last[next++ % MaxAccounts] = what;
    return true;
}

// Status text: the settings hold a control character (such as CR or LF), so
// nothing was sent.
const char kControlStatus[] = "设定值含有控制字符（例如回车、换行），未发送更新";
}  // namespace

int32_t MinutesSince(int32_t time) {
    int64_t seconds = static_cast<int64_t>(OsNow()) - time;
    return static_cast<int32_t>(seconds / 60);
}

void UpdateAccount(Account& account, PassKind kind) {
    const DomainEntry* domain;
    int32_t interfaceIndex;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        if (account.Update == 0 || account.RetryDelay != 0 || !account.Domain) return;
        domain = account.Domain;
        interfaceIndex = Prefs.Interface;
    }
    const UpdateSystem* system = domain->System;

    // Before anything goes out, the address check included.
    {
        std::string what;
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            ControlValue value = ValueWithControl(account, kind);
            if (value.Name) {
                account.LastResult = -1;
                what = std::string(value.Name) + " of account " +
                       Printable(account.UserName, sizeof account.UserName) + " (\"" +
                       Printable(value.Text, value.Width) + "\")";
            }
        }
        if (!what.empty()) {
            if (FirstRefusal(what)) {
                std::string line = "Not sent: the " + what + " holds a control character (such as CR or LF).";
                LogEvent(LogAlert, line.c_str());
            }
            SetAccountStatus(account, kControlStatus);
            return;
        }
    }

    uint32_t address = 0;
    if (kind == Offline) {
        if (!system->OfflineTemplate) {
            SetTextStatus(account, IDS_NO_OFFLINE);
            return;
        }
    } else {
        std::string checkFailure;
        address = GetCurrentAddress(interfaceIndex, &checkFailure);
        if (address == 0) {
            // Nothing can be updated without an address: the pass counts it
            // as a failure, and the first of a series reaches the log window
            // whether or not verbose logging is on. A failed address check
            // names its server; the interface text is for the interfaces.
            if (!checkFailure.empty()) {
                LogPeerFailure("address check", checkFailure);
                SetAccountStatus(account, checkFailure.c_str());
            } else {
                bool first = NoAddressReported.exchange(1) == 0;
                if (first) LogMarkNext = true;
                LogEvent(first ? LogAlert : LogVerbose | LogAlert, LoadText(IDS_NO_INTERFACE_LOG).c_str());
                SetTextStatus(account, IDS_NO_INTERFACE);
            }
            {
                std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                account.LastResult = -1;
            }
            if (FailureShown == 0) {
                SetTrayState(TrayDisabled, LoadText(IDS_NO_CONNECTION_TIP).c_str());
                SetFlashing(false);
            }
            return;
        }
        NoAddressReported = 0;
        EndOutage("address check");
        LogEvent(LogVerbose, FormatTextId(IDS_CURRENT_IP, DottedText(address).c_str()).c_str());
    }

    std::string userName;
    uint32_t lastIP;
    int32_t lastUpdate, forcedMinutes, accountCount;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        account.CurrentIP = address;
        if (Prefs.DaysToForcedUpdate < MinimumForcedUpdateMinutes) Prefs.DaysToForcedUpdate = MinimumForcedUpdateMinutes;
        forcedMinutes = Prefs.DaysToForcedUpdate;
        accountCount = Prefs.AccountCount;
        lastIP = account.LastIP;
        lastUpdate = account.LastUpdate;
        userName.assign(account.UserName, strnlen(account.UserName, sizeof account.UserName));
    }

    if (kind != Forced && address == lastIP && MinutesSince(lastUpdate) < forcedMinutes) {
        if (ForceNextUpdate != 0) {
            ForceNextUpdate = 0;
        } else {
            std::string text = FormatTextId(IDS_NOT_CHANGED, userName.c_str());
            LogEvent(kind == Manual ? 1 : LogVerbose | LogDetail, text.c_str());
            if (NotifyForced != 0) {
                CloseNoticeBoxes();
                if (++NotDueCount == accountCount) NotifyForced = 0;
                if (ManualCommandBusy == 0 && NotifyOncePending != 0) ShowNoticeBox(text.c_str());
            }
            SetAccountStatus(account, NotDueStatus(lastUpdate).c_str());
            if (FailureShown == 0) {
                SetTrayState(TrayDefault, LoadText(IDS_UPDATE_OK_TIP).c_str());
                SetFlashing(false);
            }
            return;
        }
    }

    std::string announcement = FormatTextId(IDS_UPDATING_TO, userName.c_str(), DottedText(address).c_str());
    LogEvent(1, announcement.c_str());
    if (NotifyForced != 0 && NotifyOffline == 0) {
        CloseNoticeBoxes();
        if (ManualCommandBusy == 0 && NotifyOncePending != 0) {
            NotifyOncePending = 0;
            ManualCommandBusy = 0;
            ShowNoticeBox(announcement.c_str());
        }
    }
    SetTextStatus(account, IDS_UPDATING);
    SetFlashing(false);
    SetTrayState(TrayConnecting, nullptr);

    int32_t result = -1;
    char buffer[RequestBufferSize];
    ExchangeSocket socket = StartSocket();
    {
        Account snapshot;
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            snapshot = account;
        }
        ComposeUpdateRequest(snapshot, kind, buffer);
        std::memset(snapshot.Password, 0, sizeof snapshot.Password);
    }
    if (ConnectAndSend(socket, system->ServerHost, system->ServerPort, buffer) != 1) {
        // Named in the log and the status; the next pass tries again.
        std::string text = FormatTextId(IDS_UPDATE_FAILED_BECAUSE, ExchangeFailureText(socket).c_str());
        LogPeerFailure(socket.Peer, text);
        SetAccountStatus(account, text.c_str());
    } else {
        int n = ReceiveAll(socket, buffer, ReplyBufferSize);
        if (n == -1) {
            std::string text = FormatTextId(IDS_RECEIVE_FAILED, DecimalText(LastSocketError()).c_str());
            // Marked only where it is kept; the line below names the server.
            if (VerboseLogging) LogMarkNext = true;
            LogEvent(LogVerbose | LogAlert, text.c_str());
            LogPeerFailure(socket.Peer, FormatTextId(IDS_UPDATE_FAILED_BECAUSE, ExchangeFailureText(socket).c_str()));
            CloseNoticeBoxes();
            if (ManualCommandBusy == 0) ShowNoticeBox(text.c_str());
            SetTextStatus(account, IDS_TRY_WEB_BASED);
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            account.RetryDelay = ReceiveFailureDelay;
        } else {
            int status = HttpStatusCode(buffer);
            // The server answered: whatever the answer says, its outage is over.
            if (status == 200 || status == 401) EndOutage(socket.Peer);
            if (status == 200) {
                if (system->ReplyKind == PageReply)
                    result = InterpretPageReply(account, buffer);
                else if (system->ReplyKind == ReturnCodeReply)
                    result = InterpretReturnCode(account, buffer);
                if (result == 0) {
                    // A box of an earlier failure goes with its cause.
                    CloseNoticeBoxes();
                    uint32_t interval = DefaultInterval();
                    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                    account.RetryDelay = interval;
                }
            } else if (status == 401) {
                {
                    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                    account.Update = 0;
                }
                LogMarkNext = true;
                std::string text = LoadText(IDS_BAD_CREDENTIALS);
                LogEvent(LogAlert, text.c_str());
                if (NotifyForced != 0) {
                    CloseNoticeBoxes();
                    // Which of the accounts it is: the host its request named.
                    std::string host;
                    {
                        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                        host.assign(account.HostName, strnlen(account.HostName, sizeof account.HostName));
                    }
                    if (!(domain->DomainFlags & FullHostName)) host += std::string(".") + domain->DomainName;
                    ShowNoticeBox((std::string(kBadCredentialsNotice) + " (" + host + ")").c_str());
                }
                SetAccountStatus(account, text.c_str());
            } else {
                SetTextStatus(account, IDS_COMMUNICATION_FAILED);
                // The line that the mark is for: which server, and what it did.
                std::string what = n == 0 ? ExchangeFailureText(socket)
                                          : FormatTextId(IDS_FAILED_HTTP_STATUS, socket.Peer.c_str(),
                                                         DecimalText(status).c_str());
                LogPeerFailure(socket.Peer, FormatTextId(IDS_UPDATE_FAILED_BECAUSE, what.c_str()));
                CloseNoticeBoxes();
                if (ManualCommandBusy == 0) ShowNoticeBox(LoadText(IDS_COMMUNICATION_FAILED).c_str());
                {
                    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                    account.RetryDelay = CommunicationFailureDelay;
                }
                result = -2;
            }
        }
    }
    std::memset(buffer, 0, sizeof buffer);
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        account.LastResult = result;
    }
    EndSocket(socket);
}
