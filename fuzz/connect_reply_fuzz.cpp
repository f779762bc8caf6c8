// Fuzz target: a proxy's answer to CONNECT as the tunnel reads it, up to
// 1023 bytes, not NUL-terminated (the reader goes by the length alone).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/http_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1023) size = 1023;
    std::unique_ptr<char[]> reply(new char[size ? size : 1]);
    if (size) std::memcpy(reply.get(), data, size);
    int status = ConnectReplyStatus(reply.get(), static_cast<int>(size));
    if (status < -1 || status > 999) __builtin_trap();
    return 0;
}
