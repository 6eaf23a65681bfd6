// The key decoder: one function per kind of sequence, each giving the
// number of bytes it used (0: the sequence is not complete yet).
#include "console/keydecoder.h"

#include <array>
#include <cstdint>

#include "base/codepage.h"

namespace {

constexpr char ESC = 27;
constexpr char BEL = 7;
// A CSI longer than this is garbage, not a key: it is dropped whole, however
// many reads it takes.
constexpr size_t LONGESTCSI = 32;
constexpr KeyCode KEY_SHIFTTAB = 0x0F00;

using Skip = KeyDecoder::Skip;

struct Decoded {
  size_t used = 0;  // 0: wait for more bytes
  KeyEvent event;
  Skip then = Skip::none;  // what follows the used bytes is dropped
};

Decoded key(size_t used, KeyCode code) {
  Decoded d{used, {}};
  d.event.kind = KeyEvent::KEY;
  d.event.code = code;
  return d;
}

Decoded nothing(size_t used) { return Decoded{used, {}}; }

Decoded bell(size_t used) {
  Decoded d{used, {}};
  d.event.kind = KeyEvent::BELL;
  return d;
}

Decoded skipping(size_t used, Skip what) {
  Decoded d{used, {}};
  d.then = what;
  return d;
}

KeyCode functionkey(int n) { return n <= 10 ? KeyCode(KEY_F1 + (n - 1) * 0x100) : n == 11 ? KEY_F11 : KEY_F12; }

// The PC's Alt scan codes of the US keyboard's keys; a shifted character
// gives the code of its key (Alt-! is Alt-1).
struct AltKeys {
  const char* characters;
  uint8_t first;  // scan code of the first character; the others follow
};

constexpr AltKeys altrows[] = {
    {"1234567890-=", 0x78}, {"!@#$%^&*()_+", 0x78}, {"qwertyuiop[]", 0x10}, {"QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", 0x1E}, {"ASDFGHJKL:\"~", 0x1E}, {"\\zxcvbnm,./", 0x2B}, {"|ZXCVBNM<>?", 0x2B},
};

// The Alt key of Esc followed by the byte c, or 0 when the PC has none.
KeyCode altkey(unsigned char c) {
  switch (c) {
    case ' ': return 0x3900;
    case '\r': return 0x1C00;
    case '\t': return 0xA500;
    case '\b': case 127: return 0x0E00;
    default: break;
  }
  if (c >= 1 && c <= 26) return altkey(static_cast<unsigned char>('a' + c - 1));  // Alt with Ctrl-letter
  for (const AltKeys& row : altrows)
    for (const char* p = row.characters; *p; ++p)
      if (static_cast<unsigned char>(*p) == c) return KeyCode((row.first + (p - row.characters)) * 0x100);
  return 0;
}

Decoded alt(size_t used, unsigned char c) {
  const KeyCode code = altkey(c);
  return code ? key(used, code) : bell(used);
}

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

// A key's modifier parameter (xterm: 1 + Shift 1, Alt 2, Ctrl 4) holds Ctrl.
bool withctrl(int modifiers) { return modifiers > 1 && ((modifiers - 1) & 4) != 0; }

// Keys whose Ctrl form has a PC code of its own: only End (Ctrl-End blanks
// the rest of a field). Other modifiers are ignored.
KeyCode withmodifiers(KeyCode code, int modifiers) {
  return code == KEY_END && withctrl(modifiers) ? KEY_CTRLEND : code;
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
  while (i < s.size() && i < LONGESTCSI && s[i] >= 0x20 && s[i] <= 0x3F) ++i;  // parameters, intermediates
  if (i == LONGESTCSI) return skipping(i, Skip::csi);  // the rest is dropped as it comes
  if (i == s.size()) return nothing(0);
  char final = s[i];
  if (final < 0x40 || final > 0x7E) return nothing(i);  // broken: drop what came before
  std::string_view params = s.substr(2, i - 2);
  size_t used = i + 1;
  if (!params.empty() && params[0] == '<') {
    if (final != 'M' && final != 'm') return nothing(used);
    auto [button, column, row] = numbers(params.substr(1));
    return mouse(used, button, final == 'm', column, row);
  }
  const auto [first, modifiers, unused] = numbers(params);
  if (final == '~') {  // also the bracketed paste markers 200 and 201: no key
    KeyCode code = tildekey(first);
    return code ? key(used, withmodifiers(code, modifiers)) : nothing(used);
  }
  if (final == '^') {  // rxvt's keys with Ctrl: ESC [ 8 ^ is Ctrl-End
    KeyCode code = tildekey(first);
    return code ? key(used, withmodifiers(code, 5)) : nothing(used);
  }
  // A key's parameters are none or 1;modifiers; others (a cursor position
  // report, say) are no key. xterm's Ctrl-End is ESC [ 1 ; 5 F.
  if (!params.empty() && first != 1) return nothing(used);
  KeyCode code = letterkey(final);
  return code ? key(used, withmodifiers(code, modifiers)) : nothing(used);
}

// ESC O x: application cursor keys, F1-F4, keypad Enter.
Decoded ss3(std::string_view s) {
  if (s.size() < 3) return nothing(0);
  if (s[2] < 0x40 || s[2] > 0x7E) return alt(2, 'O');  // Alt-O, then the next byte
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
  if (c < 0xA0) return nothing(length);  // a C1 control is no character
  int code = cp437fromunicode(c);
  return code > 0 ? key(length, KeyCode(code)) : bell(length);
}

// Esc and what follows it at once, where s starts with ESC.
Decoded escape(std::string_view s) {
  if (s.size() < 2) return nothing(0);
  switch (s[1]) {
    case '[': return csi(s);
    case 'O': return ss3(s);
    case 'P': case ']': case '_': case '^': case 'X':  // DCS, OSC, APC, PM, SOS
      // Alone, the two bytes are an Alt key (see flushed).
      return s.size() < 3 ? nothing(0) : skipping(2, Skip::string);
    case ESC: return key(1, KEY_ESC);  // Esc, then the next one on its own
    default: break;
  }
  const auto second = static_cast<unsigned char>(s[1]);
  if (second < 0x80) return alt(2, second);
  // Alt with a character beyond ASCII: the PC has no code for it.
  Decoded d = utf8(s.substr(1));
  if (d.used == 0) return d;
  return d.event.kind == KeyEvent::NONE ? nothing(1 + d.used) : bell(1 + d.used);
}

Decoded decode(std::string_view s) {
  unsigned char first = static_cast<unsigned char>(s[0]);
  if (first == ESC) return escape(s);
  if (first >= 0x80) return utf8(s);
  if (first == 0) return key(1, 0x0300);  // Ctrl-@, as the PC keyboard gives it
  return key(1, first);
}

// Nothing more came after an unfinished sequence: Esc alone is the Esc
// key, Esc and one character an Alt key; a sequence or a character cut
// short is dropped.
Decoded flushed(std::string_view s) {
  if (s[0] == ESC && s.size() == 1) return key(1, KEY_ESC);
  if (s[0] == ESC && s.size() == 2 && static_cast<unsigned char>(s[1]) < 0x80)
    return alt(2, static_cast<unsigned char>(s[1]));
  return nothing(s.size());
}

}  // namespace

bool KeyDecoder::skipcontrol() {
  size_t i = 0;
  if (skip == Skip::csi) {
    // Parameters and intermediates up to the final byte; any other byte
    // breaks the sequence and is decoded on its own.
    for (; i < buffer.size(); ++i) {
      const auto c = static_cast<unsigned char>(buffer[i]);
      if (c >= 0x20 && c <= 0x3F) continue;
      if (c >= 0x40 && c <= 0x7E) ++i;
      skip = Skip::none;
      break;
    }
  } else {
    // A string ends with BEL or ST (ESC \); an Esc before anything else
    // ends it too and starts a sequence of its own.
    for (; i < buffer.size(); ++i) {
      if (buffer[i] == BEL) {
        ++i;
        skip = Skip::none;
        break;
      }
      if (buffer[i] != ESC) continue;
      if (i + 1 == buffer.size()) break;  // wait for the byte after it
      if (buffer[i + 1] == '\\') i += 2;
      skip = Skip::none;
      break;
    }
  }
  buffer.erase(0, i);
  return skip == Skip::none;
}

KeyEvent KeyDecoder::next(bool flush) {
  for (;;) {
    if (skip != Skip::none && !skipcontrol()) {
      if (!flush) return KeyEvent{};
      // The control string's end never came; what is left of it (at most
      // the Esc of its terminator) goes with it.
      skip = Skip::none;
      buffer.clear();
      return KeyEvent{};
    }
    if (buffer.empty()) return KeyEvent{};
    Decoded d = decode(buffer);
    if (d.used == 0) {
      if (!flush) return KeyEvent{};
      d = flushed(buffer);
    }
    buffer.erase(0, d.used);
    skip = d.then;
    if (d.event.kind != KeyEvent::NONE) return d.event;
  }
}
