// The one-key menu prompt: a one-cell text field at row, column that takes
// keys (and mouse clicks) until the user gives one of the allowed
// characters. Esc counts as character 27, which is a choice only when the
// allowed text holds it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/keycodes.h"
#include "console/screen.h"

void getchoice(int16_t row, int16_t column, char* result, std::string_view allowed);

// Shows a menu's items (each beginning with its digit) and makes each
// item's line, from its first character to its last, a click region that
// gives the digit.
void showchoices(std::span<const ScreenText> items);

// A key of a menu's key line: its name as shown ("Z Undo") and the key a
// click on it gives.
struct KeyName {
  const char* text;
  KeyCode key;
};

// The key line at row 24, from column 1: the names two blanks apart, each
// a click region for its key for as long as it is on the screen (a message
// written over the row later takes its place).
void showkeyline(std::span<const KeyName> names);

// A menu screen: a new screen with the menu's texts, its items (as
// showchoices shows them), its key line and its prompt line.
void showmenu(std::span<const ScreenText> texts, std::span<const ScreenText> items, std::span<const KeyName> keyline,
              const ScreenText& prompt);
// The choice of a menu, read with getchoice at column 58 of its prompt's
// row and given in lower case, so that a capital chooses as its small
// letter does.
char menuchoice(const ScreenText& prompt, std::string_view allowed);
