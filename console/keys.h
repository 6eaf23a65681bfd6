// Keyboard and mouse input from the controlling terminal.
//
// getkey blocks until a key or a mouse click arrives and returns a key code:
// a character's code 1-255 (code page 437), or a PC scan code times 256 for
// keys without a character (an Alt combination among them). A character the
// code page lacks is no key: the bell rings and the wait goes on.
//
// Clicks (a press and its release on the 25 x 80 screen; a release outside
// it is nothing) pick what the screen says they point at. A screen
// registers click regions: a click on a cell of a region gives the
// region's keys, one after the other, as if typed; a click elsewhere gives
// no key. On a screen that registered none, a click gives the code of the
// character in the cell where the button was released. waitkey takes any
// click as a key (that character). newscreen clears the regions; the field
// editor adds its fields as targets of its own (see forms.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keycodes.h"

// 0 not tested yet, 1 no mouse, 2 mouse reports are switched on.
extern int16_t mousestate;

KeyCode getkey();

// Cells firstcolumn to lastcolumn of row (from 1) give keys when clicked.
void addclickregion(int16_t row, int16_t firstcolumn, int16_t lastcolumn, std::string_view keys);
// The cells of text, just shown at row, column, give key when clicked (a
// key without a character too: F1 shows the help page) for as long as
// they still show that text. Output written over them later (a message on
// the same row) takes the region's place, and a click there gives no key.
void addshownregion(int16_t row, int16_t column, std::string_view text, KeyCode key);
void clearregions();

// Hides the cursor, then waits as getkey does.
KeyCode waitkey();
// Writes "Press any key to continue." and waits for a key with waitkey.
void pressanykey();

// Shows the text cursor again (a field takes input); waitkey hides it.
void showcursor();
