// The console's model of the 25 x 80 screen, fed with every byte written to
// standard output (as UTF-8), so that a mouse click can be answered with the
// character in a cell and the screen can be drawn again when the terminal
// lost it. Internal to the console. Feeding is cheap: the model is brought
// up to date when a cell is read, and output that can no longer show by
// then (a report scrolled by, a screen cleared) costs next to nothing.
#pragma once

#include <string>
#include <string_view>

constexpr int MODELROWS = 25;
constexpr int MODELCOLUMNS = 80;

// True while the model is kept (standard output is a terminal).
bool screenmodelactive();
void screenmodelfeed(std::string_view utf8);
// The code page 437 code of the character at row, column (0-based); a blank
// or erased cell gives 32, a character outside the code page gives 0.
int screenmodelchar(int row, int column);
// Scrolls the model within the rows of a terminal of one row less (24),
// as that terminal scrolls; any other number of rows scrolls all 25.
void screenmodelfitrows(int terminalrows);
// Forgets everything written: a blank screen with the cursor home.
void screenmodelreset();
// The bytes that draw the model's first rows (at most 25) again on a
// terminal: every cell with its colours, then the colours in force, the
// cursor's place and whether it shows.
std::string screenmodelpaint(int rows);
