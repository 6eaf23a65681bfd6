// Code page 437 characters 128-255 and their Unicode forms.
#include "base/codepage.h"

#include <array>
#include <cstdint>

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

// Decodes the one UTF-8 character of a table entry.
char32_t decodeentry(std::string_view text) {
  auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(text[i])); };
  switch (text.size()) {
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return byte(0);
  }
}

const std::array<char32_t, 128>& unicodehigh() {
  static const std::array<char32_t, 128> table = [] {
    std::array<char32_t, 128> result{};
    for (int i = 0; i < 128; ++i) result[size_t(i)] = decodeentry(cp437high[i]);
    return result;
  }();
  return table;
}

}  // namespace

std::string_view cp437controlglyph(unsigned char c) {
  if (c == 127) return "·";
  return c < 32 ? std::string_view(cp437low[c]) : std::string_view();
}

std::string_view cp437utf8(unsigned char c) { return c < 128 ? std::string_view() : cp437high[c - 128]; }

int cp437fromunicode(char32_t c) {
  if (c < 128) return int(c);
  const auto& table = unicodehigh();
  for (int i = 0; i < 128; ++i)
    if (table[size_t(i)] == c) return 128 + i;
  return -1;
}
