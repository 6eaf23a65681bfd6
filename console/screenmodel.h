// The console's model of the 25 x 80 screen, fed with every byte written to
// standard output (as UTF-8), so that a mouse click can be answered with the
// character in a cell. Internal to the console.
#pragma once

#include <string_view>

// True while the model is kept (standard output is a terminal).
bool screenmodelactive();
void screenmodelfeed(std::string_view utf8);
// The code page 437 code of the character at row, column (0-based); a blank
// or erased cell gives 32, a character outside the code page gives 0.
int screenmodelchar(int row, int column);
