// Fuzz target: the scan of an address-check page for the first dotted address.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/web_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1023) size = 1023;
    char page[1024];
    std::memcpy(page, data, size);
    page[size] = '\0';
    uint32_t address = ScanAddressPage(page);
    // A found address is never the broadcast marker of "no address".
    if (address == 0xFFFFFFFFu) __builtin_trap();
    return 0;
}
