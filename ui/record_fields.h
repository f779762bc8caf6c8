// Reading and writing the fixed-width text fields of the records from the
// windows' texts.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

// The field's text, up to its NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Cut to the field's width.
template <size_t N>
void SetFieldText(char (&field)[N], const std::string& text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
