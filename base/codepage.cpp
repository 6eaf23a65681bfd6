// Code page 437 characters 128-255 and their Unicode forms.
#include "base/codepage.h"

#include <array>
#include <cstdint>

#include "base/utf8.h"

namespace {

// UTF-8 forms of code page 437 characters 128-255.
const char* const cp437high[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// The glyphs of control characters 1-31 on a PC screen.
const char* const cp437low[32] = {
    "",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};

// Decodes cp437high once, on the first call, and keeps the result; slot i holds the character of
// code 128 + i, so both directions of conversion rest on one table.
const std::array<char32_t, 128>& unicodehigh() {
  static const std::array<char32_t, 128> table = [] {
    std::array<char32_t, 128> result{};
    for (int i = 0; i < 128; ++i) {
      std::size_t at = 0;  // each entry is one whole UTF-8 character
      result[size_t(i)] = char32_t(nextutf8(cp437high[i], at));
    }
    return result;
  }();
  return table;
}

}  // namespace

std::string_view cp437controlglyph(unsigned char c) {
  // Tested first because cp437low stops at 31. Code 0 takes that table's empty entry, so it comes
  // back empty like 32 to 126.
  if (c == 127) return "·";
  return c < 32 ? std::string_view(cp437low[c]) : std::string_view();
}

// The index is the code less 128: 130 takes entry 2, "é". Below 128 the result is empty, not the
// character itself.
std::string_view cp437utf8(unsigned char c) { return c < 128 ? std::string_view() : cp437high[c - 128]; }

int cp437fromunicode(char32_t c) {
  if (c < 128) return int(c);
  const auto& table = unicodehigh();
  // A match at i means code 128 + i: U+00E9 is found at 2 and gives 130. Control glyphs are not
  // searched, so U+263A gives -1.
  for (int i = 0; i < 128; ++i)
    if (table[size_t(i)] == c) return 128 + i;
  return -1;
}
