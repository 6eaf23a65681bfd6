// The one-key menu prompt: a form of one one-cell text field, shown again
// after every rejected character.
#include "console/choice.h"

#include <cstring>

#include "base/textcase.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/output.h"

void getchoice(int16_t row, int16_t column, char* result, std::string_view allowed) {
  // The field outlives the call: its entry stays in the form's table until
  // the next newscreen, and a previous-field key may reach it from a later
  // prompt on the same screen.
  static char field[2];
  field[0] = '?';
  field[1] = '\0';
  for (;;) {
    choicefield(row, column, field);
    const char choice = editfields() == 1 ? field[0] : char(27);
    *result = choice;
    if (allowed.find(choice) != std::string_view::npos) return;
    conwrite("\a");
  }
}

void showmenu(std::span<const ScreenText> texts, std::span<const ScreenText> items, std::span<const KeyName> keyline,
              const ScreenText& prompt) {
  newscreen();
  showtexts(texts);
  showchoices(items);
  showkeyline(keyline);
  showat(prompt.row, prompt.column, prompt.text);
}

void showkeyline(std::span<const KeyName> names) {
  constexpr int16_t KEYLINEROW = 24;
  constexpr int16_t GAP = 2;
  int16_t column = 1;
  for (const KeyName& name : names) {
    const std::string_view text = name.text;
    showat(KEYLINEROW, column, text);
    addshownregion(KEYLINEROW, column, text, name.key);
    column = int16_t(column + int(text.size()) + GAP);
  }
}

char menuchoice(const ScreenText& prompt, std::string_view allowed) {
  char choice = 0;
  getchoice(prompt.row, 58, &choice, allowed);
  return char(downcase(choice));
}

void showchoices(std::span<const ScreenText> items) {
  for (const ScreenText& item : items) {
    showat(item.row, item.column, item.text);
    const auto length = int16_t(std::strlen(item.text));
    if (length > 0) addclickregion(item.row, item.column, int16_t(item.column + length - 1), std::string_view(item.text, 1));
  }
}
