// UTF-8: the encoder shared by the console's screen model and the test
// harness (both turn libvterm's cells back into text), and a decoder for
// texts that come from outside in UTF-8 (a command's arguments).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends the UTF-8 form of Unicode character c to out.
inline void appendutf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The Unicode character of the UTF-8 text at i, moving i past it; -1, with
// i moved past one byte, for a byte that begins no well-formed character (a
// lone continuation byte, a cut or overlong form, a surrogate, a code
// beyond U+10FFFF).
inline long nextutf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  const int more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  if (more < 0 || text.size() - i <= std::size_t(more)) {
    ++i;
    return -1;
  }
  long c = more == 0 ? lead : lead & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    if ((byte(i + std::size_t(k)) & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    c = (c << 6) | (byte(i + std::size_t(k)) & 0x3F);
  }
  constexpr long least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++i;
    return -1;
  }
  i += std::size_t(more) + 1;
  return c;
}
