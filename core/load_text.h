// The string table: every user-visible text by id, as GBK bytes.
#pragma once
#include <cstdint>
#include <string>

// At most 1023 bytes; the empty text for an id without an entry.
std::string LoadText(int id);
std::string DecimalText(int32_t number);
