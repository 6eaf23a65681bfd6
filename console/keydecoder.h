// Turns the bytes a terminal sends into key codes and mouse reports.
//
// Pure: it reads no terminal and keeps no clock. The caller pushes the bytes
// it read and takes events until none is left; when the bytes end in the
// start of a sequence (a lone Esc, say) and nothing more arrives in time,
// the caller asks again with flush set, and the Esc becomes the Esc key.
//
// Decoded: xterm and Linux console cursor keys in normal (ESC [ A) and
// application (ESC O A) form, Home, End, Insert, Delete, PgUp, PgDn, F1-F12
// (modifiers ignored), SGR and X10 mouse reports, UTF-8 mapped to code page
// 437. Unknown sequences, broken UTF-8 and characters outside the code page
// give no event.
#pragma once

#include <string>
#include <string_view>

#include "console/keycodes.h"

struct KeyEvent {
  enum Kind { NONE, KEY, PRESS, DRAG, RELEASE };
  Kind kind = NONE;
  KeyCode code = 0;  // KEY
  int row = 0;       // PRESS, DRAG, RELEASE: the terminal's cell, from 1
  int column = 0;
};

class KeyDecoder {
 public:
  void push(std::string_view bytes) { buffer += bytes; }
  // The next event, or NONE when no complete one is left. Bytes that decode
  // to nothing are dropped on the way.
  KeyEvent next(bool flush = false);
  // True while bytes wait for the rest of a sequence.
  bool pending() const { return !buffer.empty(); }

 private:
  std::string buffer;
};
