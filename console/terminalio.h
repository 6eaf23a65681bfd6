// The key source of the console, below getkey. Internal to the console.
#pragma once

#include <cstddef>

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

// The rows of the terminal the screen is on; 0 when it does not say. A
// redraw from the screen model draws no more of them, so that on a
// terminal of 24 rows the model's 25th row is not drawn over the 24th.
int terminalrows();
