// The key decoder: one function per kind of sequence, each giving the
// number of bytes it used (0: the sequence is not complete yet).
#include "console/keydecoder.h"

#include <array>
#include <cstdint>

#include "console/codepage.h"

namespace {

constexpr char ESC = 27;
constexpr size_t LONGESTCSI = 32;  // a longer one is garbage, not a key
constexpr KeyCode KEY_SHIFTTAB = 0x0F00;

struct Decoded {
  size_t used = 0;  // 0: wait for more bytes
  KeyEvent event;
};

Decoded key(size_t used, KeyCode code) {
  Decoded d{used, {}};
  d.event.kind = KeyEvent::KEY;
  d.event.code = code;
  return d;
}

Decoded nothing(size_t used) { return Decoded{used, {}}; }

KeyCode functionkey(int n) { return n <= 10 ? KeyCode(KEY_F1 + (n - 1) * 0x100) : n == 11 ? KEY_F11 : KEY_F12; }

// The final letter of ESC [ x, ESC [ 1 ; 5 x and ESC O x.
KeyCode letterkey(char final) {
  switch (final) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    case 'H': return KEY_HOME;
    case 'F': return KEY_END;
    case 'P': return functionkey(1);
    case 'Q': return functionkey(2);
    case 'R': return functionkey(3);
    case 'S': return functionkey(4);
    case 'Z': return KEY_SHIFTTAB;
    default: return 0;
  }
}

// ESC [ n ~ (xterm and the Linux console).
KeyCode tildekey(int n) {
  switch (n) {
    case 1: case 7: return KEY_HOME;
    case 2: return KEY_INSERT;
    case 3: return KEY_DELETE;
    case 4: case 8: return KEY_END;
    case 5: return KEY_PGUP;
    case 6: return KEY_PGDN;
    case 11: case 12: case 13: case 14: case 15: return functionkey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return functionkey(n - 11);
    case 23: return KEY_F11;
    case 24: return KEY_F12;
    default: return 0;
  }
}

// Splits "a;b;c" into at most three numbers; missing ones are 0.
std::array<int, 3> numbers(std::string_view params) {
  std::array<int, 3> result{};
  size_t i = 0;
  for (char c : params) {
    if (c == ';') {
      if (++i == result.size()) break;
    } else if (c >= '0' && c <= '9' && result[i] < 100000) {
      result[i] = result[i] * 10 + (c - '0');
    }
  }
  return result;
}

// Button byte of a mouse report: low two bits the button (3: none),
// 32 motion, 64 wheel; 4, 8 and 16 are modifiers.
Decoded mouse(size_t used, int button, bool release, int column, int row) {
  Decoded d = nothing(used);
  if (button & 64) return d;  // wheel
  if (release) {
    d.event.kind = KeyEvent::RELEASE;
  } else if (button & 32) {
    if ((button & 3) == 3) return d;  // motion without a button
    d.event.kind = KeyEvent::DRAG;
  } else {
    d.event.kind = KeyEvent::PRESS;
  }
  d.event.row = row;
  d.event.column = column;
  return d;
}

// ESC [ M b x y: the older mouse report, each value plus 32.
Decoded x10mouse(std::string_view s) {
  if (s.size() < 6) return nothing(0);
  int button = static_cast<unsigned char>(s[3]) - 32;
  int column = static_cast<unsigned char>(s[4]) - 32;
  int row = static_cast<unsigned char>(s[5]) - 32;
  bool release = (button & 3) == 3 && !(button & 32);
  return mouse(6, button, release, column, row);
}

// ESC [ params final, where s starts with ESC [.
Decoded csi(std::string_view s) {
  if (s.size() < 3) return nothing(0);
  if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A .. E
    if (s.size() < 4) return nothing(0);
    return s[3] >= 'A' && s[3] <= 'E' ? key(4, functionkey(s[3] - 'A' + 1)) : nothing(4);
  }
  if (s[2] == 'M') return x10mouse(s);
  size_t i = 2;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;  // parameters, intermediates
  if (i == s.size()) return s.size() > LONGESTCSI ? nothing(s.size()) : nothing(0);
  char final = s[i];
  if (final < 0x40 || final > 0x7E) return nothing(i);  // broken: drop what came before
  std::string_view params = s.substr(2, i - 2);
  size_t used = i + 1;
  if (!params.empty() && params[0] == '<') {
    if (final != 'M' && final != 'm') return nothing(used);
    auto [button, column, row] = numbers(params.substr(1));
    return mouse(used, button, final == 'm', column, row);
  }
  if (final == '~') {
    KeyCode code = tildekey(numbers(params)[0]);
    return code ? key(used, code) : nothing(used);
  }
  KeyCode code = letterkey(final);
  return code ? key(used, code) : nothing(used);
}

// ESC O x: application cursor keys, F1-F4, keypad Enter.
Decoded ss3(std::string_view s) {
  if (s.size() < 3) return nothing(0);
  if (s[2] < 0x40 || s[2] > 0x7E) return key(1, KEY_ESC);  // Esc, then O
  if (s[2] == 'M') return key(3, KEY_ENTER);
  KeyCode code = letterkey(s[2]);
  return code && s[2] != 'Z' ? key(3, code) : nothing(3);
}

// A UTF-8 character, mapped to code page 437.
Decoded utf8(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  size_t length;
  char32_t c;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return nothing(1);  // a stray continuation byte or an invalid lead
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == s.size()) return nothing(0);
    if ((byte(i) & 0xC0) != 0x80) return nothing(i);  // cut short: keep the next byte
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return nothing(length);
  int code = cp437fromunicode(c);
  return code > 0 ? key(length, KeyCode(code)) : nothing(length);
}

Decoded decode(std::string_view s) {
  unsigned char first = static_cast<unsigned char>(s[0]);
  if (first == ESC) {
    if (s.size() < 2) return nothing(0);
    if (s[1] == '[') return csi(s);
    if (s[1] == 'O') return ss3(s);
    return key(1, KEY_ESC);  // Esc, then the next byte on its own
  }
  if (first >= 0x80) return utf8(s);
  if (first == 0) return key(1, 0x0300);  // Ctrl-@, as the PC keyboard gives it
  return key(1, first);
}

}  // namespace

KeyEvent KeyDecoder::next(bool flush) {
  while (!buffer.empty()) {
    Decoded d = decode(buffer);
    if (d.used == 0) {
      if (!flush) return KeyEvent{};
      // Nothing more came: an unfinished sequence was an Esc followed by
      // keys; an unfinished UTF-8 character is dropped.
      d = buffer[0] == ESC ? key(1, KEY_ESC) : nothing(1);
    }
    buffer.erase(0, d.used);
    if (d.event.kind != KeyEvent::NONE) return d.event;
  }
  return KeyEvent{};
}
