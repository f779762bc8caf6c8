// The reply interpreter: status line, chunk decoding, return-code table and
// page phrases, and the account's status line.
#include "engine/reply_interpreter.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

#include "core/front_end.h"
#include "engine/pass_gate.h"
#include "core/pass_state.h"
#include "core/text_format.h"
#include "os/clock.h"
#include "core/event_log.h"
#include "core/notice_box.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "settings/settings_persistence.h"

// Works out what an update service's reply means and records it on the account.
// InterpretReturnCode judges the first body line, after cutting off the headers and undoing
// chunking, while InterpretPageReply looks for fixed phrases anywhere in the reply. Successes go
// through RecordSuccess; the return-code rejections share Reject, which also clears Update. The
// account may be a pass's copy, so status texts and Reject's cleared flag are written to the live
// record too, found through LiveRecordOf under RecordsLock. The front end is called once that
// lock's scope has ended.
int32_t DonatorNoticeToggle = 0;

namespace {


// The stamps go only into the account passed in. When that is a pass's copy, the record in use
// gets them later, through WritePassOutcome.
void RecordSuccess(Account& account) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    account.LastIP = account.CurrentIP;
    account.LastUpdate = OsNow();
}

// strnlen bounds the read because a full field may lack its NUL. The copy is made under the lock,
// so callers can format the name after releasing it.
std::string UserNameOf(const Account& account) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return std::string(account.UserName, strnlen(account.UserName, sizeof account.UserName));
}

// Stores the text, clears Update and gives the -1 its callers return. UpdateAccounts leaves a
// record with Update 0 out when it picks the next interval. LiveRecordOf sets index to -1 when no
// record matches, and the front end is still called then.
int32_t Reject(Account& account, const std::string& text) {
    SetAccountStatus(account, text.c_str());
    int index;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        account.Update = 0;
        // At once in the record a pass's copy stands for, so the window that
        // shows it can read the flag back.
        if (Account* live = LiveRecordOf(account, &index)) live->Update = 0;
    }
    CurrentFrontEnd().AccountUpdateCleared(index);
    return -1;
}

// Every rejection is drawn red, like the wrong password.
int32_t RejectLogged(Account& account, int id) {
    std::string text = LoadText(id);
    LogMarkNext = true;
    LogEvent(LogAlert, text.c_str());
    return Reject(account, text);
}

// Unlike Reject, this leaves Update as it was. Only the donator preference is withdrawn, in Prefs
// and also in the stored preferences when there are any.
int32_t Donator(Account& account) {
    LogMarkNext = true;
    std::string text = LoadText(IDS_DONATOR);
    LogEvent(LogAlert, text.c_str());
    if (NotifyOffline != 0) {
        // The toggle moves only while NotifyOffline is set. From 0 it becomes 1 and the box shows;
        // from 1 it becomes 2, shows nothing and drops back to 0.
        if (++DonatorNoticeToggle == 1) {
            CloseNoticeBoxes();
            ShowNoticeBox(text.c_str());
        } else {
            DonatorNoticeToggle = 0;
        }
    }
    SetAccountStatus(account, text.c_str());
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        Prefs.IsDynDNSDonator = 0;
        if (Preferences* stored = StoredPreferences()) stored->IsDynDNSDonator = 0;
    }
    CurrentFrontEnd().DonatorCleared();
    return DonatorResult;
}

bool Equals(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
bool Begins(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }
// The prefix must be lower case, since only the line's characters are lowered. A line shorter than
// the prefix fails on its own NUL, so nothing past its end is read.
bool BeginsNoCase(const char* line, const char* prefix) {
    for (; *prefix; ++prefix, ++line)
        if (std::tolower(static_cast<unsigned char>(*line)) != *prefix) return false;
    return true;
}
}  // namespace

// "HTTP/1.1 200 OK" gives 200; null, or text without the leading "HTTP/" in either letter case,
// gives 0. The prefix loop returns at the first mismatch, so a very short reply is not read past
// its NUL.
int HttpStatusCode(const char* reply) {
    if (!reply) return 0;
    static const char kHttp[] = "http/";
    for (int i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(reply[i])) != kHttp[i]) return 0;
    const char* space = std::strchr(reply + 5, ' ');
    if (!space) return 0;
    const char* p = space;
    while (*p == ' ' || *p == '\t') ++p;
    int code = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits that would go past nine places are consumed but not added, so the value stays at
        // or below 999999999 and fits an int.
        if (code < 100000000) code = code * 10 + (*p - '0');
        ++p;
    }
    return code;
}

// Each round removes one size line by moving the rest of the text down over it, then steps over
// that chunk's data. The text only shrinks, so the buffer is always large enough, and a round
// removes at least a CRLF, so the loop ends on malformed input too.
char* DecodeChunkedBody(char* body) {
    char* p = body;
    while (*p) {
        char* crlf = std::strstr(p, "\r\n");
        if (!crlf) break;
        const char* q = p;
        while (*q == ' ' || *q == '\t') ++q;
        if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) q += 2;
        size_t size = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*q)); ++q) {
            int v = std::isdigit(static_cast<unsigned char>(*q)) ? *q - '0'
                                                                 : std::tolower(static_cast<unsigned char>(*q)) - 'a' + 10;
            // Growth stops at 2^28, so the last step reaches at most 2^32 - 1 and cannot wrap even
            // a 32-bit size_t. A size larger than the text received is cut to what is left further
            // down.
            if (size < (static_cast<size_t>(1) << 28)) size = size * 16 + static_cast<size_t>(v);
        }
        char* rest = crlf + 2;
        // Source and target overlap, hence memmove; the extra byte carries the NUL along.
        std::memmove(p, rest, std::strlen(rest) + 1);
        size_t left = std::strlen(p);
        p += size < left ? size : left;
        if (p[0] == '\r' && p[1] == '\n') p += 2;
    }
    return body;
}

// Reads the number between the first letter and the first space, with an optional closing h, m or
// s as its unit. "w5m" gives 5 * 60000 = 300000, "w30" gives 30000, and a text without a number
// gives 0.
uint32_t WaitRequestDelay(const char* line) {
    std::string t = line && *line ? line + 1 : "";
    size_t space = t.find(' ');
    if (space != std::string::npos) t.resize(space);
    int64_t unit = 1000;
    if (!t.empty()) {
        switch (t.back()) {
        case 'h': unit = 3600000; t.pop_back(); break;
        case 'm': unit = 60000; t.pop_back(); break;
        case 's': unit = 1000; t.pop_back(); break;
        default: break;  // no known unit: the number counts seconds
        }
    }
    // atoi's reading, without its overflow.
    const char* p = t.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int64_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (number < 1000000000000LL) number = number * 10 + (*p - '0');
    if (negative) number = 0;  // a delay cannot be negative
    if (number > 0x7FFFFFFF) number = 0x7FFFFFFF;  // so that the product stays in range
    // With number capped, even hours stay near 7.7e15, well inside int64_t. The product is then
    // capped as well: "w600h" makes 2160000000 and returns 2147483647.
    int64_t delay = number * unit;
    if (delay > 0x7FFFFFFF) delay = 0x7FFFFFFF;
    return static_cast<uint32_t>(delay);
}

// The reply must be writable and NUL-terminated: it is cut and decoded in place, so the caller no
// longer has the whole text afterwards.
int32_t InterpretReturnCode(Account& account, char* reply) {
    char* headerEnd = std::strstr(reply, "\r\n\r\n");
    if (!headerEnd) {
        std::string text = LoadText(IDS_NO_HEADER_END);
        LogEvent(LogAlert, text.c_str());
        SetAccountStatus(account, text.c_str());
        return -2;
    }
    *headerEnd = '\0';
    char* line = headerEnd + 4;
    // The header end has just become a NUL, so this search sees the headers only. Decoding must
    // come before the cut at the first CRLF, or the chunk's size line would be taken for the
    // return code.
    if (std::strstr(reply, "Transfer-Encoding: chunked")) DecodeChunkedBody(line);
    if (char* crlf = std::strstr(line, "\r\n")) *crlf = '\0';
    LogEvent(LogDetail, FormatTextId(IDS_RETURN_CODE, line).c_str());

    // Only this code is matched without regard to case; the tests below need the exact letters.
    if (BeginsNoCase(line, "good ")) {
        std::string text = FormatTextId(IDS_UPDATED, UserNameOf(account).c_str());
        LogEvent(1, text.c_str());
        SetAccountStatus(account, text.c_str());
        RecordSuccess(account);
        return 0;
    }
    if (Begins(line, "nochg ")) {
        std::string text = LoadText(IDS_NOCHG);
        LogEvent(LogAlert, text.c_str());
        SetAccountStatus(account, text.c_str());
        RecordSuccess(account);
        return 0;
    }
    if (Equals(line, "!donator")) return Donator(account);
    // The first letter alone decides. The delay is kept in RetryDelay and Update is not touched;
    // UpdateAccounts passes over a record while its RetryDelay is not 0.
    if (line[0] == 'w') {
        uint32_t delay = WaitRequestDelay(line);
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        account.RetryDelay = delay;
        return -3;
    }
    if (Equals(line, "notfqdn")) return RejectLogged(account, IDS_NOTFQDN);
    if (Equals(line, "nohost")) return RejectLogged(account, IDS_NOHOST);
    if (Equals(line, "!yours")) return RejectLogged(account, IDS_NOT_YOURS);
    if (Equals(line, "!active")) return RejectLogged(account, IDS_NOT_ACTIVE);
    if (Equals(line, "abuse")) return RejectLogged(account, IDS_ABUSE);
    // The log gets the server's own line, the account only a general text, so RejectLogged, which
    // uses one text for both, does not fit here.
    if (Begins(line, "numhost ") || Begins(line, "dnserr ")) {
        LogMarkNext = true;
        LogEvent(LogAlert, FormatTextId(IDS_SERVER_ERROR_LOG, line).c_str());
        return Reject(account, LoadText(IDS_SERVER_ERROR));
    }
    if (Equals(line, "911") || Equals(line, "999")) {
        LogMarkNext = true;
        LogEvent(LogAlert, LoadText(IDS_EMERGENCY_LOG).c_str());
        return Reject(account, LoadText(IDS_EMERGENCY));
    }
    if (Equals(line, "badauth")) return RejectLogged(account, IDS_BADAUTH);
    if (Equals(line, "badsys")) return RejectLogged(account, IDS_BADSYS);
    if (Equals(line, "badagent")) return RejectLogged(account, IDS_BADAGENT);
    // Whatever matched nothing above ends here, an empty line included, and counts as a rejection
    // with Update cleared.
    LogMarkNext = true;
    LogEvent(LogAlert, LoadText(IDS_UNRECOGNISED_LOG).c_str());
    return Reject(account, LoadText(IDS_UNRECOGNISED));
}

// Searches the reply as it came, headers included, and does not change it. The success word is
// tested first, so it wins over any error phrase.
int32_t InterpretPageReply(Account& account, const char* reply) {
    if (std::strstr(reply, "NOERROR")) {
        LogEvent(1, FormatTextId(IDS_PAGE_UPDATED, UserNameOf(account).c_str()).c_str());
        RecordSuccess(account);
        return 0;
    }
    struct Phrase {
        const char* text;
        int id;
    };
    static const Phrase kPhrases[] = {
        {"401 Authorization Required", IDS_PAGE_AUTH_FAILED},
        {"Invalid Hostname", IDS_PAGE_NOT_YOURS},
        {"Hostname blocked due to abuse", IDS_PAGE_ABUSE},
        {"Bad Client Input", IDS_PAGE_BAD_HOST},
    };
    int id = IDS_PAGE_UNKNOWN;
    // The first phrase found in table order decides; when none is found, id keeps the unknown-page
    // text.
    for (const Phrase& phrase : kPhrases) {
        if (std::strstr(reply, phrase.text)) {
            id = phrase.id;
            break;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // An unknown page is no verdict on the account.
        account.Update = id == IDS_PAGE_UNKNOWN ? 1 : 0;
    }
    std::string text = LoadText(id);
    LogMarkNext = true;
    LogEvent(LogAlert, text.c_str());
    SetAccountStatus(account, text.c_str());
    return -1;
}

// A null text counts as empty, and a long one is cut to leave room for the NUL. The stored text is
// also copied out under the lock, so the front end can be given it after the lock's scope ends.
void SetAccountStatus(Account& account, const char* text) {
    std::string copy;
    int index;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        size_t n = strnlen(text ? text : "", sizeof account.StatusText - 1);
        std::memcpy(account.StatusText, text ? text : "", n);
        account.StatusText[n] = '\0';
        copy.assign(account.StatusText, n);
        // A pass works on a copy: the status is live in the record it stands
        // for (never in one that was replaced or removed meanwhile).
        Account* live = LiveRecordOf(account, &index);
        // When account is itself the live record, the copy is skipped, since memcpy must not be
        // given the same memory twice.
        if (live && live != &account) std::memcpy(live->StatusText, account.StatusText, n + 1);
    }
    CurrentFrontEnd().AccountStatusChanged(index, copy.c_str());
}

void CloseNoticeBoxes() { CloseNoticeBox(); }

