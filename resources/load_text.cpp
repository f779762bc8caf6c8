// Placeholder until the string table lands.
#include "resources/load_text.h"

std::string LoadText(int) { return std::string(); }
std::string DecimalText(int32_t number) { return std::to_string(number); }
