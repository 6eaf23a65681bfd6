// The "-- more --" pause of long output.
#include "console/pager.h"

#include <unistd.h>

#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"

namespace {

// A screenful: 24 rows, the last one for the pause.
constexpr int PAGELINES = 23;

}  // namespace

Pager::Pager(int shown) : lines(shown), paging(isatty(STDOUT_FILENO) == 1) {}

void Pager::pause() {
  needterminal();
  conwrite("-- more --");
  const KeyCode key = waitkey();
  conwrite("\r\x1b[K");
  lines = 0;
  if (key == KEY_ESC) paging = false;
}

void Pager::put(std::string_view text, bool stored) {
  while (!text.empty()) {
    // Checked before a line goes out, not after it, so text that ends exactly with the screenful
    // brings no prompt. With shown = 3 the pause comes before the 21st line.
    if (paging && lines >= PAGELINES) pause();
    const size_t end = text.find('\n');
    const std::string_view line = end == std::string_view::npos ? text : text.substr(0, end + 1);
    if (stored)
      conwritestored(line);
    else
      conwrite(line);
    // An unfinished line is written but not counted; a later call continues it and counts it at
    // its line feed.
    if (end == std::string_view::npos) return;
    ++lines;
    text.remove_prefix(end + 1);
  }
}

void Pager::write(std::string_view text) { put(text, false); }

void Pager::writestored(std::string_view text) { put(text, true); }
