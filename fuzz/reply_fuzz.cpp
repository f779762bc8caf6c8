// Fuzz target: a server's reply through the status reader, the chunk decoder
// and both reply readings, as an account update hands it over (at most 1023
// bytes in a 1024-byte buffer).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/reply_interpreter.h"
#include "core/update_tables.h"
#include "core/notice_box.h"
#include "core/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] { SetNoticeBoxesSuppressed(true); return true; }();
    (void)once;
    if (size > 1023) size = 1023;
    char reply[1024];
    std::memcpy(reply, data, size);
    reply[size] = '\0';

    Account account;
    SetAccountDefaults(account);
    std::strcpy(account.HostName, "host");
    std::strcpy(account.UserName, "user");
    account.Domain = &DomainTable[1];

    (void)HttpStatusCode(reply);
    char copy[1024];
    std::memcpy(copy, reply, sizeof copy);
    (void)InterpretReturnCode(account, copy);
    std::memcpy(copy, reply, sizeof copy);
    (void)InterpretPageReply(account, copy);
    std::memcpy(copy, reply, sizeof copy);
    char* body = std::strstr(copy, "\r\n\r\n");
    DecodeChunkedBody(body ? body + 4 : copy);
    if (std::strlen(copy) > 1023) __builtin_trap();
    return 0;
}
