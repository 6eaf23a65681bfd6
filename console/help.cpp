// The help page drawn over the screen.
#include "console/help.h"

#include <string>

#include "console/overlay.h"

namespace {

std::span<const std::string_view> page;
bool shown = false;

constexpr int LASTROW = 24;

}  // namespace

void sethelppage(std::span<const std::string_view> lines) { page = lines; }

bool helppageset() { return !page.empty(); }

// Normal colours on a cleared screen, the cursor hidden while it shows.
void drawhelp(int rows, int columns) {
  const int lastrow = rows > 0 && rows < LASTROW ? rows : LASTROW;
  std::string out = "\x1b[?25l\x1b[32;40m\x1b[2J";
  int row = 1;
  for (std::string_view line : page) {
    if (row > lastrow) break;
    out += "\x1b[" + std::to_string(row++) + ";1H";
    out += columns > 0 ? line.substr(0, std::size_t(columns)) : line;
  }
  overlaywrite(out);
  shown = true;
}

void helpdone() { shown = false; }

bool helpshown() { return shown; }
