// Web-based address detection: one exchange with an address-check server and
// a scan of its page for the first dotted address.
#include "engine/web_address.h"

#include <cstring>
#include <mutex>

#include "engine/http_exchange.h"
#include "engine/request_composer.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "os/net.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"

namespace {
const char kDigits[] = "1234567890";
const char kAddressBytes[] = "1234567890.";

// Two reads' worth of the page: the address may be anywhere in its first
// 2046 bytes.
constexpr int AddressPageSize = 2 * (ReplyBufferSize - 1) + 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

thread_local PassAddressScope* t_passAddress = nullptr;

int CheckServerCount() {
    int n = 0;
    while (IpCheckServers[n].Name) ++n;
    return n;
}
}  // namespace

PassAddressScope::PassAddressScope() : outer_(t_passAddress) { t_passAddress = this; }
PassAddressScope::~PassAddressScope() { t_passAddress = outer_; }

uint32_t GetCurrentAddress(int32_t index, std::string* failure) {
    int32_t connection;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        connection = Prefs.Connection;
    }
    PassAddressScope* pass = t_passAddress;
    // A reload of the settings within the pass may change the source.
    if (pass && pass->Known && pass->Connection == connection && pass->Index == index) {
        if (failure) *failure = pass->Failure;
        return pass->Address;
    }
    std::string failed;
    uint32_t address = connection == 2 ? QueryWebAddress(index, &failed) : SelectInterfaceAddress(index);
    if (pass) {
        pass->Known = true;
        pass->Connection = connection;
        pass->Index = index;
        pass->Address = address;
        pass->Failure = failed;
    }
    if (failure) *failure = failed;
    return address;
}

uint32_t ParseDottedAddress(char*& cursor) {
    char* s = cursor;
    size_t run = std::strspn(s, kAddressBytes);
    if (run < 7) {
        cursor = s + run;
        return 0;
    }
    char* p = s;
    for (int group = 1; group <= 4; ++group) {
        size_t digits = std::strspn(p, kDigits);
        if (digits == 0 || digits > 3) {
            cursor = p + digits;
            return 0;
        }
        p += digits;
        if (group < 4) {
            if (*p == '\0') {
                cursor = p;
                return 0;
            }
            ++p;  // the separator, whatever it is
        } else {
            if (*p == '.') {
                cursor = p + 1;
                return 0;
            }
            // End the candidate there; the cursor moves past that byte, but
            // never past the end of the text.
            bool atEnd = *p == '\0';
            *p = '\0';
            cursor = atEnd ? p : p + 1;
        }
    }
    uint32_t address = 0;
    // inet_addr takes "255.255.255.255" as all bits set: that page gives no address.
    if (!OsParseDottedAddress(s, address) || address == 0xFFFFFFFFu) return 0;
    return address;
}

uint32_t ScanAddressPage(char* page) {
    for (char* p = page; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    char* cursor = std::strstr(page, "<html>");
    if (!cursor) cursor = page;
    uint32_t address = 0;
    while (*cursor && address == 0) {
        while (*cursor && !IsDigit(*cursor)) ++cursor;
        if (!*cursor) break;
        address = ParseDottedAddress(cursor);
    }
    return address;
}

uint32_t QueryWebAddress(int32_t index, std::string* failure) {
    if (index < 0 || index >= CheckServerCount()) return 0;
    const IpCheckServer& server = IpCheckServers[index];
    char request[RequestBufferSize];
    ExchangeSocket socket = StartSocket();
    ComposePlainRequest(server.CheckHost, server.CheckTemplate, request);
    uint32_t address = 0;
    if (ConnectAndSend(socket, server.CheckHost, server.CheckPort, request) == 1) {
        // The whole reply, by the end-of-reply rule: a page that arrives in
        // several pieces (a proxy forwards headers line by line) still counts.
        char page[AddressPageSize];
        int n = ReceiveAll(socket, page, AddressPageSize);
        if (n > 0) {
            LogEvent(LogVerbose, LoadText(IDS_WEB_IP_RECEIVED).c_str());
            address = ScanAddressPage(page);
        }
    }
    if (address == 0 && failure) {
        std::string what = ExchangeFailureText(socket);
        *failure = what.empty() ? FormatTextId(IDS_WEB_IP_NO_ADDRESS, socket.Peer.c_str())
                                : FormatTextId(IDS_WEB_IP_FAILED, what.c_str());
    }
    EndSocket(socket);
    return address;
}
