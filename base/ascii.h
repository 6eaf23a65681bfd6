// Character tests that do not depend on the C locale: the data file, the
// alarm file and typed dates are read byte by byte in ASCII.
#pragma once

#include <algorithm>
#include <string_view>

constexpr bool isasciidigit(char c) { return c >= '0' && c <= '9'; }
// A control character: a code below 32, or 127 (DEL). The terminal would
// take one as a command, so none that comes from a file is written raw.
constexpr bool iscontrol(unsigned char c) { return c < 32 || c == 127; }
// Whether a text holds a control character.
inline bool hascontrol(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return iscontrol(static_cast<unsigned char>(c)); });
}
