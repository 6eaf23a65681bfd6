// The key source of the console, below getkey. Internal to the console.
#pragma once

#include <cstddef>
#include <string_view>

// Opens the key source at the first call: /dev/tty in raw mode with mouse
// reporting on, or the descriptor of setkeyinput. Without a terminal it
// ends the program with exit code 1. Returns true when mouse reports were
// switched on.
bool terminalbegin();

// Waits at most timeoutms (-1: for ever) for bytes and reads what is there.
// Returns their number, 0 when the time ran out. Never returns when the
// terminal has gone away, the input has ended, or SIGHUP or SIGTERM came:
// it restores the terminal, runs the hang-up hook and ends with exit code 1.
size_t terminalread(char* buffer, size_t size, int timeoutms);

// The size check of a screen: called before the first screen is drawn.
void screenneeded();

// True while the terminal, made smaller than 80 x 24 after the start, shows
// only the line that asks for a larger one; the key reader then drops
// every key but F1.
bool terminaltoosmall();
// The screen drawn again where the terminal lost it (the help page taken
// away): from the screen model, with the help page over it while it shows,
// or the line that asks for a larger terminal while it is too small.
void drawscreenagain();

// The text cursor as a block (the field editor inserts) or in the
// terminal's own shape. Once changed, the shape is given back on every way
// out, and a block is taken again when the program continues after a stop.
void blockcursor(bool on);

// The rows of the terminal the screen is on; 0 when it does not say. A
// redraw from the screen model draws no more of them, so that on a
// terminal of 24 rows the model's 25th row is not drawn over the 24th.
int terminalrows();
// Its columns likewise; 0 when it does not say.
int terminalcolumns();

// Where standard output's bytes go when it is a terminal: a description of
// that terminal of the program's own, non-blocking, so that a terminal that
// does not read holds the program in a wait where signals are seen, never
// in a write (standard output itself is the shell's description, whose mode
// the program must not change). Standard output itself when no other one
// can be opened. -1 when standard output is no terminal.
int terminaloutput();

// Writes all of bytes to the terminaloutput descriptor, waiting while the
// terminal takes none. The wait is a safe point (terminal.h); once the
// program is on its way out, a terminal that takes nothing for half a
// second gets no more. True when written; false with errno when it failed:
// a terminal lost (EIO) ends the program there as a hang-up, when the
// program works with the terminal.
bool terminalwrite(std::string_view bytes);

// A write to standard output that failed with error: a lost output (EPIPE,
// EIO) ends the program as a hang-up, when the program works with the
// terminal; anything else is left for conflush to tell.
void outputfailed(int error);
