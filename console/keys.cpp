// getkey and waitkey: bytes from the key source through the decoder; a
// mouse press and release becomes the keys of the click region there, or
// the character in the release cell. F1 shows the help page, when there is
// one, wherever a key is read.
#include "console/keys.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/help.h"
#include "console/input.h"
#include "console/keydecoder.h"
#include "console/output.h"
#include "console/overlay.h"
#include "console/screenmodel.h"
#include "console/terminal.h"
#include "console/terminalio.h"

int16_t mousestate = 0;

namespace {

// Within this time the rest of a sequence follows its Esc.
constexpr int ESCWAITMS = 100;

struct ClickRegion {
  int16_t row;
  int16_t first;
  int16_t last;
  std::vector<KeyCode> keys;
  std::string shown;  // when not empty: the text the cells must still show
};

KeyDecoder decoder;
bool buttondown = false;
std::vector<ClickRegion> regions;
std::deque<KeyCode> queued;  // keys of a clicked region not yet read

bool onscreen(int row, int column) {
  return row >= 1 && row <= MODELROWS && column >= 1 && column <= MODELCOLUMNS;
}

// The next key or click from the terminal; nothing else is looked at.
Input readinput() {
  if (mousestate == 0) mousestate = terminalbegin() ? 2 : 1;
  bool timedout = false;
  for (;;) {
    const KeyEvent event = decoder.next(timedout);
    timedout = false;
    // A terminal too small for the screen takes no keys but F1 (and the
    // key that takes the help page away), and no clicks: what they would
    // act on is not on it.
    const bool dropped =
        terminaltoosmall() && !helpshown() && !(event.kind == KeyEvent::KEY && event.code == KEY_F1);
    if (dropped && (event.kind == KeyEvent::KEY || event.kind == KeyEvent::RELEASE)) {
      buttondown = false;
      continue;
    }
    switch (event.kind) {
      case KeyEvent::KEY: return Input{false, event.code, 0, 0};
      case KeyEvent::BELL: conwrite("\a"); continue;
      case KeyEvent::PRESS: buttondown = true; continue;
      case KeyEvent::DRAG: continue;
      case KeyEvent::RELEASE:
        // A release without its press (the press went to another program,
        // or before this one started) is no click.
        if (!buttondown) continue;
        buttondown = false;
        if (!onscreen(event.row, event.column)) continue;
        return Input{true, 0, event.row, event.column};
      case KeyEvent::NONE: break;
    }
    char bytes[256];
    size_t n = terminalread(bytes, sizeof bytes, decoder.pending() ? ESCWAITMS : -1);
    if (n == 0)
      timedout = true;
    else
      decoder.push(std::string_view(bytes, n));
  }
}

// The help page over the screen; the next key or click takes it away,
// putting back the screen from the model, and is used up.
void showhelp() {
  drawhelp(terminalrows(), terminalcolumns());
  readinput();
  helpdone();
  drawscreenagain();
}

// A region of text that other output may have covered since (a menu's key
// line under a message) gives way to what covers it.
bool stillshown(const ClickRegion& region) {
  if (region.shown.empty() || !screenmodelactive()) return true;
  for (std::size_t i = 0; i < region.shown.size(); ++i)
    if (screenmodelchar(region.row - 1, region.first - 1 + int(i)) != static_cast<unsigned char>(region.shown[i]))
      return false;
  return true;
}

// The character of the clicked cell. The cursor stays where it was: a
// click is handled exactly as typing that character, and the field editor
// writes a typed character at the cursor.
KeyCode clickedchar(const Input& click) { return KeyCode(screenmodelchar(click.row - 1, click.column - 1)); }

}  // namespace

Input getinput() {
  if (!queued.empty()) {
    const KeyCode key = queued.front();
    queued.pop_front();
    return Input{false, key, 0, 0};
  }
  for (;;) {
    const Input input = readinput();
    if (!input.click && input.key == KEY_F1 && helppageset()) {
      showhelp();
      continue;
    }
    return input;
  }
}

ClickGives clickkey(const Input& click, bool othertargets, KeyCode& key) {
  // The latest region wins where two overlap.
  for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
    if (region->row != click.row || click.column < region->first || click.column > region->last) continue;
    if (!stillshown(*region)) continue;
    if (region->keys.empty()) return ClickGives::nothing;
    // F1 acts where it is clicked as where it is typed.
    if (region->keys[0] == KEY_F1 && helppageset()) {
      showhelp();
      return ClickGives::nothing;
    }
    key = region->keys[0];
    queued.insert(queued.end(), region->keys.begin() + 1, region->keys.end());
    return ClickGives::regionkeys;
  }
  if (!regions.empty() || othertargets) return ClickGives::nothing;
  key = clickedchar(click);
  return ClickGives::cellcharacter;
}

void addclickregion(int16_t row, int16_t firstcolumn, int16_t lastcolumn, std::string_view keys) {
  std::vector<KeyCode> codes;
  for (const char c : keys) codes.push_back(static_cast<unsigned char>(c));
  regions.push_back(ClickRegion{row, firstcolumn, lastcolumn, std::move(codes), {}});
}

void addshownregion(int16_t row, int16_t column, std::string_view text, KeyCode key) {
  if (text.empty()) return;
  regions.push_back(ClickRegion{row, column, int16_t(column + int(text.size()) - 1), {key}, std::string(text)});
}

void clearregions() {
  regions.clear();
  queued.clear();
}

KeyCode getkey() {
  for (;;) {
    const Input input = getinput();
    if (!input.click) return input.key;
    KeyCode key;
    if (clickkey(input, false, key) != ClickGives::nothing) return key;
  }
}

// Any click is a key here: the character in its cell.
KeyCode waitkey() {
  conwrite("\x1b[?25l");
  const Input input = getinput();
  return input.click ? clickedchar(input) : input.key;
}

void pressanykey() {
  needterminal();
  conwrite("Press any key to continue.");
  waitkey();
}

void showcursor() { conwrite("\x1b[?25h"); }
