// getkey and waitkey: bytes from the key source through the decoder; a
// mouse press and release becomes the character in the release cell.
#include "console/keys.h"

#include "console/keydecoder.h"
#include "console/output.h"
#include "console/screenmodel.h"
#include "console/terminalio.h"

int16_t mousestate = 0;

namespace {

// Within this time the rest of a sequence follows its Esc.
constexpr int ESCWAITMS = 100;

KeyDecoder decoder;
bool buttondown = false;

// The character of the clicked cell. The cursor stays where it was: a
// click is handled exactly as typing that character, and the field editor
// writes a typed character at the cursor.
KeyCode clickedchar(int row, int column) { return KeyCode(screenmodelchar(row - 1, column - 1)); }

}  // namespace

KeyCode getkey() {
  if (mousestate == 0) mousestate = terminalbegin() ? 2 : 1;
  bool timedout = false;
  for (;;) {
    KeyEvent event = decoder.next(timedout);
    timedout = false;
    switch (event.kind) {
      case KeyEvent::KEY:
        return event.code;
      case KeyEvent::PRESS:
        buttondown = true;
        continue;
      case KeyEvent::DRAG:
        continue;
      case KeyEvent::RELEASE:
        if (!buttondown) continue;
        buttondown = false;
        return clickedchar(event.row, event.column);
      case KeyEvent::NONE:
        break;
    }
    char bytes[256];
    size_t n = terminalread(bytes, sizeof bytes, decoder.pending() ? ESCWAITMS : -1);
    if (n == 0)
      timedout = true;
    else
      decoder.push(std::string_view(bytes, n));
  }
}

KeyCode waitkey() {
  conwrite("\x1b[?25l");
  return getkey();
}

void pressanykey() {
  conwrite("Press any key to continue.");
  waitkey();
}

void showcursor() { conwrite("\x1b[?25h"); }
