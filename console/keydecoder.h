// Turns the bytes a terminal sends into key codes and mouse reports.
//
// Pure: it reads no terminal and keeps no clock. The caller pushes the bytes
// it read and takes events until none is left; when the bytes end in the
// start of a sequence (a lone Esc, say) and nothing more arrives in time,
// the caller asks again with flush set, and the Esc becomes the Esc key.
//
// Decoded: xterm and Linux console cursor keys in normal (ESC [ A) and
// application (ESC O A) form, Home, End, Insert, Delete, PgUp, PgDn, F1-F12
// (modifiers ignored, but Ctrl-End: ESC [ 1 ; 5 F, ESC [ 4 ; 5 ~ or
// ESC [ 8 ; 5 ~, rxvt's ESC [ 8 ^, the PC's 0x7500; the Linux console sends
// End for it), SGR and X10 mouse reports, UTF-8 mapped to code page
// 437, and Esc followed at once by a character as an Alt key (the PC's Alt
// scan code times 256). Control strings are consumed whole and give no
// event: a CSI of any length, OSC up to BEL or ST, DCS, APC, PM and SOS up
// to ST, bracketed paste markers. Unknown sequences and broken UTF-8 give
// no event; a character outside the code page gives a BELL event.
#pragma once

#include <string>
#include <string_view>

#include "console/keycodes.h"

struct KeyEvent {
  // BELL: the user typed something that is no key (a character the code
  // page lacks, an Alt combination without a PC code); the bell answers.
  enum Kind { NONE, KEY, PRESS, DRAG, RELEASE, BELL };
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
  // True while bytes wait for the rest of a sequence, or a control string
  // is being skipped; a flush ends either.
  bool pending() const { return !buffer.empty() || skip != Skip::none; }

  // What is being dropped up to its end, across pushes.
  enum class Skip { none, csi, string };

 private:
  // Drops the skipped part at the front of the buffer; true when the skip
  // is over.
  bool skipcontrol();

  std::string buffer;
  Skip skip = Skip::none;
};
