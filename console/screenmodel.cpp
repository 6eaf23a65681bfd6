// The screen model: a libvterm screen of 25 x 80 cells fed with what the
// programs write to a terminal.
//
// Feeding libvterm costs far more than writing the bytes, and most of what
// is written is never looked at: a report scrolls by, then a screen is
// cleared. So the bytes are held back and the model is brought up to date
// only when a cell is read, and what cannot change the cells by then is
// dropped first:
//  - before an erase of the whole screen followed by the cursor home (what
//    cls writes), only the escape sequences still count (colours, modes):
//    the text, its line ends and its cursor moves are dropped;
//  - of a long run of plain text (no escape sequence, no shift in or out),
//    only the last lines that can still be on the screen are kept: when the
//    run holds as many line ends as there are scrolling rows (25, or 24 on a
//    terminal of 24 rows) before its last ones, everything up to there has
//    scrolled out, and the screen is then blank with the cursor at the start
//    of the bottom row. This relies on the model's new-line mode and on its
//    scrolling region, which nothing the programs write changes.
#include "console/screenmodel.h"

#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/utf8.h"
#include "base/codepage.h"

namespace {

constexpr int ROWS = MODELROWS;
constexpr int COLUMNS = MODELCOLUMNS;

// Held-back bytes are looked at again once this many have come in.
constexpr std::size_t COMPACTAT = 64 * 1024;

constexpr char ESC = '\x1b';
constexpr char SHIFTOUT = '\x0e';
constexpr char SHIFTIN = '\x0f';
constexpr std::string_view CLEARHOME = "\x1b[2J\x1b[H";

// The model's bottom row of scrolling (1-based): its last row, or the row
// above it when the terminal has one row less, so that long output scrolls
// in the model where it scrolls on that terminal.
int scrollbottom = ROWS;

std::string scrollregion() { return "\x1b[1;" + std::to_string(scrollbottom) + "r"; }

struct VTermFree {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

std::unique_ptr<VTerm, VTermFree> model;
std::string heldback;  // written but not yet given to the model
bool cursorshown = true;

int onprop(VTermProp prop, VTermValue* value, void*) {
  if (prop == VTERM_PROP_CURSORVISIBLE) cursorshown = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, onprop, nullptr, nullptr, nullptr, nullptr};

VTerm* modelterm() {
  if (!model) {
    model.reset(vterm_new(ROWS, COLUMNS));
    vterm_set_utf8(model.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(model.get());
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_reset(screen, 1);  // libvterm crashes on input before a reset
    // The terminal's output post-processing turns a line feed into CR LF;
    // new-line mode makes the model do the same.
    vterm_input_write(model.get(), "\x1b[20h", 5);
    if (scrollbottom != ROWS) {
      const std::string region = scrollregion();
      vterm_input_write(model.get(), region.data(), region.size());
    }
  }
  return model.get();
}

void givemodel(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(modelterm(), bytes.data(), bytes.size());
}

// The end of the escape sequence that starts at bytes[at] (an Esc), or npos
// when it is not complete yet. An Esc within a sequence ends it, as it does
// in the terminal.
std::size_t sequenceend(std::string_view bytes, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= bytes.size()) return std::string_view::npos;
  const char kind = bytes[i++];
  if (kind == '[') {
    for (; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) return i;
      if (c >= 0x40 && c <= 0x7e) return i + 1;
    }
    return std::string_view::npos;
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
    for (; i < bytes.size(); ++i) {
      if (bytes[i] == '\a') return i + 1;
      if (bytes[i] == ESC) return i + 1 < bytes.size() ? (bytes[i + 1] == '\\' ? i + 2 : i) : std::string_view::npos;
    }
    return std::string_view::npos;
  }
  // Intermediates, then the final character.
  for (i = at + 1; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 || c > 0x2f) return i + 1;
  }
  return std::string_view::npos;
}

// The escape sequences of bytes, in order, without the text between them.
std::string sequencesonly(std::string_view bytes) {
  std::string kept;
  std::size_t at = bytes.find(ESC);
  while (at != std::string_view::npos) {
    std::size_t end = sequenceend(bytes, at);
    if (end == std::string_view::npos) end = bytes.size();
    kept.append(bytes.substr(at, end - at));
    at = bytes.find(ESC, end);
  }
  return kept;
}

// Gives the model what counts of the bytes before the last clear of the
// screen, and drops those bytes. Where a saved cursor or a shifted
// character set might carry over the clear, they are given whole.
void dropbeforeclear() {
  const std::size_t clear = heldback.rfind(CLEARHOME);
  if (clear == std::string::npos || clear == 0) return;
  const std::string_view before(heldback.data(), clear);
  const bool carries = before.find("\x1b" "7") != std::string_view::npos ||
                       before.find("\x1b[s") != std::string_view::npos ||
                       before.find(SHIFTOUT) != std::string_view::npos ||
                       before.find(SHIFTIN) != std::string_view::npos;
  givemodel(carries ? before : std::string_view(sequencesonly(before)));
  heldback.erase(0, clear);
}

// Where the plain text at the end of the held-back bytes begins.
std::size_t plainstart() {
  std::size_t from = 0;
  const char* data = heldback.data();
  const std::size_t size = heldback.size();
  if (const void* esc = memrchr(data, ESC, size)) {
    const std::size_t end = sequenceend(heldback, std::size_t(static_cast<const char*>(esc) - data));
    if (end == std::string::npos) return size;
    from = end;
  }
  for (const char shift : {SHIFTOUT, SHIFTIN})
    if (const void* at = memrchr(data + from, shift, size - from))
      from = std::size_t(static_cast<const char*>(at) - data) + 1;
  return from;
}

// Replaces the part of a long plain text that has scrolled out by a blank
// screen with the cursor at the start of the bottom row.
void dropscrolledout() {
  const std::size_t from = plainstart();
  const char* data = heldback.data();
  // The line end before the last ROWS - 1 ones.
  std::size_t cut = heldback.size();
  for (int ends = 0; ends < scrollbottom; ++ends) {
    const void* lf = memrchr(data + from, '\n', cut - from);
    if (lf == nullptr) return;
    cut = std::size_t(static_cast<const char*>(lf) - data);
  }
  // At least ROWS line ends up to and including it.
  std::size_t at = from;
  for (int ends = 0; ends < scrollbottom; ++ends) {
    const void* lf = std::memchr(data + at, '\n', cut + 1 - at);
    if (lf == nullptr) return;
    at = std::size_t(static_cast<const char*>(lf) - data) + 1;
  }
  const std::string scrolledout = "\x1b[2J\x1b[" + std::to_string(scrollbottom) + ";1H";
  heldback.replace(from, cut + 1 - from, scrolledout);
}

void compact() {
  dropbeforeclear();
  dropscrolledout();
}

// Brings the model up to date with everything written.
VTermScreen* modelscreen() {
  compact();
  givemodel(heldback);
  heldback.clear();
  return vterm_obtain_screen(modelterm());
}

}  // namespace

bool screenmodelactive() {
  static const bool active = isatty(STDOUT_FILENO) == 1;
  return active;
}

void screenmodelfeed(std::string_view utf8) {
  heldback.append(utf8);
  if (heldback.size() < COMPACTAT) return;
  compact();
  // What is left is mostly escape sequences of screens not yet cleared:
  // give it to the model, so that the held-back bytes stay few.
  if (heldback.size() >= COMPACTAT / 2) {
    givemodel(heldback);
    heldback.clear();
  }
}

int screenmodelchar(int row, int column) {
  if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return 32;
  VTermScreenCell cell{};
  vterm_screen_get_cell(modelscreen(), VTermPos{row, column}, &cell);
  uint32_t c = cell.chars[0];
  if (c == 0 || c == 0xFFFFFFFF) return 32;  // erased, or the right half of a wide character
  int code = cp437fromunicode(char32_t(c));
  return code < 0 ? 0 : code;
}

void screenmodelfitrows(int terminalrows) {
  const int bottom = terminalrows == ROWS - 1 ? ROWS - 1 : ROWS;
  if (bottom == scrollbottom) return;
  modelscreen();  // what was written so far scrolled as before
  scrollbottom = bottom;
  // Setting the region moves the cursor home: keep it where it is.
  const std::string change = "\x1b" "7" + scrollregion() + "\x1b" "8";
  givemodel(change);
}

void screenmodelreset() {
  model.reset();
  heldback.clear();
  cursorshown = true;
}


namespace {

// The look of a cell as one select-graphic-rendition sequence, from the
// defaults, so that nothing of the previous cell carries over.
struct Look {
  VTermColor fg, bg;
  bool bold, underline, reverse;
};

// Appends ";n" for each number.
void addnumbers(std::string& out, std::initializer_list<int> numbers) {
  for (const int n : numbers) {
    out += ';';
    out += std::to_string(n);
  }
}

void addcolour(std::string& out, const VTermColor& colour, int base) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index < 8)
      addnumbers(out, {base + index});
    else if (index < 16)
      addnumbers(out, {base + 60 + index - 8});
    else
      addnumbers(out, {base + 8, 5, index});
  } else if (VTERM_COLOR_IS_RGB(&colour)) {
    addnumbers(out, {base + 8, 2, colour.rgb.red, colour.rgb.green, colour.rgb.blue});
  }
}

std::string sgr(const Look& look) {
  std::string out = "\x1b[0";
  if (look.bold) out += ";1";
  if (look.underline) out += ";4";
  if (look.reverse) out += ";7";
  addcolour(out, look.fg, 30);
  addcolour(out, look.bg, 40);
  return out + "m";
}

Look celllook(const VTermScreenCell& cell) {
  return Look{cell.fg, cell.bg, cell.attrs.bold != 0, cell.attrs.underline != 0, cell.attrs.reverse != 0};
}

Look penlook(VTermState* state) {
  VTermValue fg, bg, bold, underline, reverse;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &underline);
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
  return Look{fg.color, bg.color, bold.boolean != 0, underline.number != 0, reverse.boolean != 0};
}

}  // namespace

std::string screenmodelpaint(int rows) {
  VTermScreen* screen = modelscreen();
  VTermState* state = vterm_obtain_state(model.get());
  if (rows <= 0 || rows > ROWS) rows = ROWS;
  // The erase in the colours of the model's last cell, those of the last
  // clear unless text came there: on a terminal taller than the model, the
  // rows below it get the colours a clear of the screen gave them.
  VTermScreenCell corner{};
  vterm_screen_get_cell(screen, VTermPos{ROWS - 1, COLUMNS - 1}, &corner);
  std::string out = sgr(Look{corner.fg, corner.bg, false, false, false}) + "\x1b[H\x1b[2J";
  std::string last;
  for (int row = 0; row < rows; ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int column = 0; column < COLUMNS; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      if (cell.chars[0] == 0xFFFFFFFF) continue;  // the right half of a wide character
      std::string look = sgr(celllook(cell));
      if (look != last) out += look;
      last = std::move(look);
      if (cell.chars[0] == 0) {
        out += ' ';
        continue;
      }
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        appendutf8(out, char32_t(cell.chars[i]));
    }
  }
  out += sgr(penlook(state));
  VTermPos cursor;
  vterm_state_get_cursorpos(state, &cursor);
  out += "\x1b[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.col + 1) + "H";
  out += cursorshown ? "\x1b[?25h" : "\x1b[?25l";
  return out;
}
