// Output that is not part of the screen model: a page drawn over the
// screen for a moment (the help page), the screen drawn again from the
// model when the terminal has lost it (a resize, a stop), and the end of
// output to a terminal the program leaves. Internal to the console.
#pragma once

#include <string_view>

// Code page 437 to UTF-8 like conwrite, flushed, not seen by the model.
void overlaywrite(std::string_view bytes);
// Draws the model's first rows (0: all 25) again, then its colours in
// force, cursor place and cursor visibility. Nothing on a screen that is
// not a terminal.
void redrawscreen(int rows);
// From here on nothing more goes to standard output's terminal, and what
// it did not take yet is dropped: the program is leaving a terminal that
// may not read or may have gone. conflush then tells of a failure (EIO).
// Output that is no terminal is left as it is.
void conoutputend();
