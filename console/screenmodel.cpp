// The screen model: a libvterm screen of 25 x 80 cells fed with what the
// programs write to a terminal.
#include "console/screenmodel.h"

#include <unistd.h>
#include <vterm.h>

#include <memory>

#include "console/codepage.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

struct VTermFree {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

std::unique_ptr<VTerm, VTermFree> model;

VTermScreen* modelscreen() {
  if (!model) {
    model.reset(vterm_new(ROWS, COLUMNS));
    vterm_set_utf8(model.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(model.get());
    vterm_screen_reset(screen, 1);  // libvterm crashes on input before a reset
    // The terminal's output post-processing turns a line feed into CR LF;
    // new-line mode makes the model do the same.
    vterm_input_write(model.get(), "\x1b[20h", 5);
  }
  return vterm_obtain_screen(model.get());
}

}  // namespace

bool screenmodelactive() {
  static const bool active = isatty(STDOUT_FILENO) == 1;
  return active;
}

void screenmodelfeed(std::string_view utf8) {
  modelscreen();
  vterm_input_write(model.get(), utf8.data(), utf8.size());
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
