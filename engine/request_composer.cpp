// Request composition by textual replacement of the template placeholders.
#include "engine/request_composer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/product.h"
#include "core/update_tables.h"
#include "engine/http_exchange.h"

namespace {
// Builds HTTP requests as text in a caller's fixed buffer. A template supplies the request line,
// the Host line follows, and ExpandPlaceholder then fills in the placeholders one kind at a time.
// ComposePlainRequest fills in only the server part. ComposeUpdateRequest first copies what it
// needs from the account and Prefs under RecordsLock, and adds the credentials only after the last
// replacement. When there is nothing to compose from, both leave an empty text in the buffer.
const char FixedHeaders[] =
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n"
    "User-Agent: " SKYVANE_PRODUCT "/" SKYVANE_AGENT_VERSION "\r\n";

// Copies text into buffer, cut to what fits; returns buffer.
char* SetText(char (&buffer)[RequestBufferSize], std::string_view text) {
    // One byte is kept back for the NUL, so at most 1023 bytes of text are stored and the rest is
    // dropped without notice.
    size_t n = std::min(text.size(), RequestBufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

// A record's text field, which may lack its NUL when it is full.
template <size_t N>
std::string_view Field(const char (&field)[N]) {
    // The view points into the record itself, so it must be copied into a string while RecordsLock
    // is still held.
    return std::string_view(field, strnlen(field, N));
}

std::string DottedText(uint32_t address) {
    unsigned char b[4];
    std::memcpy(b, &address, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

// "http://" and the host (with a moved port) when requests go through the
// proxy as plain HTTP. Inside a TLS tunnel the request is the server's own
// form, as without a proxy.
std::string ServerText(const char* host, bool useProxy) {
    // The empty result still matters: it makes the server placeholder vanish, leaving a request
    // line that starts at the path.
    if (!useProxy || ExchangeUsesTls(host)) return std::string();
    char name[300];
    return std::string("http://") + HostHeaderName(host, name);
}

std::string HostLine(const char* host) {
    char name[300];
    return std::string("Host: ") + HostHeaderName(host, name) + "\r\n";
}
}  // namespace

// The result is built in work and copied back at the end, so a value may be longer than its
// placeholder without overwriting text not yet read. A null value removes the placeholder, and an
// empty placeholder leaves the text alone, since it would match everywhere.
char* ExpandPlaceholder(char* text, size_t size, const char* placeholder, const char* value) {
    if (!text || size == 0 || !placeholder || !*placeholder) return text;
    if (!value) value = "";
    const size_t limit = std::min(size, RequestBufferSize) - 1;
    const size_t placeholderLength = std::strlen(placeholder);
    const size_t valueLength = std::strlen(value);
    char work[RequestBufferSize];
    size_t out = 0;
    const char* src = text;
    const char* next = std::strstr(src, placeholder);
    // Each round copies either one value or the run of text before the next match. When a copy is
    // cut short, out has reached limit and the loop ends, so src never has to resume in the middle
    // of a value.
    while (*src && out < limit) {
        if (src == next) {
            size_t n = std::min(valueLength, limit - out);
            std::memcpy(work + out, value, n);
            out += n;
            src += placeholderLength;
            next = std::strstr(src, placeholder);
        } else {
            // The text up to the next placeholder (or its end) in one copy.
            size_t run = next ? static_cast<size_t>(next - src) : std::strlen(src);
            size_t n = std::min(run, limit - out);
            std::memcpy(work + out, src, n);
            out += n;
            src += n;
        }
    }
    work[out] = '\0';
    // out is at most size - 1, so the text and its NUL fit the caller's buffer.
    std::memcpy(text, work, out + 1);
    return text;
}

const char* OnOffText(int32_t flag) { return flag ? "ON" : "OFF"; }

const char* YesNoText(int32_t flag) { return flag ? "YES" : "NO"; }

// Three bytes become four characters, and a short last group is padded with "=": "Ma" gives
// "TWE=". Null gives an empty string.
std::string EncodeBase64(const char* text) {
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    if (!text) return out;
    // Without the unsigned view, a byte above 127 could be sign-extended and spoil the other bits
    // of its group.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = std::strlen(text);
    out.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        uint32_t group = uint32_t(p[i]) << 16;
        if (i + 1 < n) group |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < n) group |= p[i + 2];
        out += Alphabet[(group >> 18) & 63];
        out += Alphabet[(group >> 12) & 63];
        out += i + 1 < n ? Alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < n ? Alphabet[group & 63] : '=';
    }
    return out;
}

char* ComposePlainRequest(const char* host, const char* requestTemplate,
                          char (&buffer)[RequestBufferSize]) {
    bool useProxy;
    {
        std::lock_guard<std::recursive_mutex> hold(RecordsLock());
        useProxy = Prefs.UseProxy != 0;
    }
    if (!host || !requestTemplate) return SetText(buffer, "");
    // The closing empty line ends the headers. The server placeholder is replaced after the text
    // is in the buffer, so the 1023-byte cut applies both before and after the replacement.
    std::string text = std::string(requestTemplate) + HostLine(host) + FixedHeaders + "\r\n";
    SetText(buffer, text);
    return ExpandPlaceholder(buffer, "###SERVER###", ServerText(host, useProxy).c_str());
}

// The account may be a record that windows can change, so its fields are copied together under one
// lock and the text is composed from the copies alone.
char* ComposeUpdateRequest(const Account& account, PassKind kind, char (&buffer)[RequestBufferSize]) {
    std::string hostName, userName, password, mailExtender, offlineIP;
    const DomainEntry* domain;
    int32_t wildcards, backupMX;
    uint32_t currentIP;
    bool useProxy;
    {
        std::lock_guard<std::recursive_mutex> hold(RecordsLock());
        hostName = Field(account.HostName);
        userName = Field(account.UserName);
        password = Field(account.Password);
        mailExtender = Field(account.MailExtender);
        domain = account.Domain;
        wildcards = account.Wildcards;
        backupMX = account.BackupMX;
        currentIP = account.CurrentIP;
        offlineIP = Field(Prefs.OfflineIP);
        useProxy = Prefs.UseProxy != 0;
    }
    const UpdateSystem* system = domain ? domain->System : nullptr;
    const char* requestTemplate =
        !system ? nullptr : kind == Offline ? system->OfflineTemplate : system->UpdateTemplate;
    // A missing system also leaves requestTemplate null, so the first test keeps ServerHost from
    // being read through a null pointer.
    if (!requestTemplate || !system->ServerHost) return SetText(buffer, "");

    std::string fullHost = hostName;
    // Without the FullHostName flag the record holds only the first part: "home" in the domain
    // "example.org" becomes "home.example.org". With the flag, the name is used as entered.
    if (!(domain->DomainFlags & FullHostName)) fullHost += std::string(".") + domain->DomainName;

    // The request line and Host header take the account's values. The
    // credentials go into the authorization line only, never into the
    // request line, whatever the account's texts contain.
    SetText(buffer, std::string(requestTemplate) + HostLine(system->ServerHost));
    ExpandPlaceholder(buffer, "###SERVER###", ServerText(system->ServerHost, useProxy).c_str());
    // A placeholder the template does not contain changes nothing, so this one list of
    // replacements serves templates that use different parameters.
    ExpandPlaceholder(buffer, "###HOST###", fullHost.c_str());
    // An offline request carries the address set in Prefs.OfflineIP; other kinds carry the
    // account's CurrentIP.
    ExpandPlaceholder(buffer, "###IP###", kind == Offline ? offlineIP.c_str() : DottedText(currentIP).c_str());
    ExpandPlaceholder(buffer, "###WILDCARD###", OnOffText(wildcards));
    ExpandPlaceholder(buffer, "###MAILEXT###", mailExtender.c_str());
    ExpandPlaceholder(buffer, "###BACKUPMX###", YesNoText(backupMX));

    // Encoded after the replacements, so a password that happens to contain "###IP###" is sent
    // unchanged.
    std::string credentials = EncodeBase64((userName + ":" + password).c_str());
    // A separate string is needed because SetText writes into buffer and must not read its source
    // from there.
    std::string text = buffer;
    text += "Authorization: Basic " + credentials + "\r\n" + FixedHeaders + "\r\n";
    return SetText(buffer, text);
}
