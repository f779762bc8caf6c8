// Filling the "%s" placeholders of string-table texts, and the dotted form of
// an address.
#pragma once
#include <cstdint>
#include <string>

// Each "%s" of pattern takes the next argument in turn (a missing argument
// gives the empty text); every other byte is copied as it is.
std::string FormatText(const std::string& pattern, const char* first = nullptr, const char* second = nullptr);
// The string-table text id with its placeholders filled.
std::string FormatTextId(int id, const char* first = nullptr, const char* second = nullptr);
// Four decimal numbers 0 to 255 joined by ".", from a network-order address.
std::string DottedText(uint32_t address);
