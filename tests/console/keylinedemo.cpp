// A small menu with a key line at row 24, for the screen tests of the key
// line's clicks: it reads one choice and shows its code on row 22.
//
//   keylinedemo          the menu, its key line, the prompt
//   keylinedemo covered  the same, then a message over row 24
#include <string>
#include <string_view>

#include "console/choice.h"
#include "console/help.h"
#include "console/screen.h"

namespace {

const ScreenText texts[] = {{6, 26, "KEY LINE DEMO"}};
const ScreenText items[] = {{12, 21, "1 - First"}, {13, 21, "2 - Second"}};
constexpr KeyName keyline[] = {{"F1 Help", KEY_F1}, {"F Find", 'F'}, {"Z Undo", 'Z'}};
constexpr ScreenText prompt = {20, 17, "Enter the number of your choice (1-2):"};
constexpr std::string_view helplines[] = {"DEMO HELP", "", "Any key goes back."};

}  // namespace

int main(int argc, char** argv) {
  const bool covered = argc > 1 && std::string_view(argv[1]) == "covered";
  sethelppage(helplines);
  showmenu(texts, items, keyline, prompt);
  if (covered) {
    clearline(24);
    showat(24, 1, "A note");
  }
  const char choice = menuchoice(prompt, "12FfZz\x1b");
  showat(22, 1, "choice=" + std::to_string(int(static_cast<unsigned char>(choice))));
  showat(23, 1, "");
  return 0;
}
