// Keyboard and mouse input from the controlling terminal.
//
// getkey blocks until a key or a mouse click arrives and returns a key code:
// a character's code 1-255 (code page 437), or a PC scan code times 256 for
// keys without a character. A click (press and release) returns the code of
// the character in the screen cell where the button was released.
#pragma once

#include <cstdint>

#include "console/keycodes.h"

// 0 not tested yet, 1 no mouse, 2 mouse reports are switched on.
extern int16_t mousestate;

KeyCode getkey();
// Hides the cursor, then waits as getkey does.
KeyCode waitkey();
// Writes "Press any key to continue." and waits for a key with waitkey.
void pressanykey();

// Shows the text cursor again (a field takes input); waitkey hides it.
void showcursor();
