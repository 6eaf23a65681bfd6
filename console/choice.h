// The one-key menu prompt: a one-cell text field at row, column that takes
// keys (and mouse clicks) until the user gives one of the allowed
// characters. Esc counts as character 27, which is a choice only when the
// allowed text holds it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/screen.h"

void getchoice(int16_t row, int16_t column, char* result, std::string_view allowed);

// Shows a menu's items (each beginning with its digit) and makes each
// item's line, from its first character to its last, a click region that
// gives the digit.
void showchoices(std::span<const ScreenText> items);
