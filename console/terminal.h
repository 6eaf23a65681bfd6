// The terminal mode of the planner.
//
// The first key wait opens /dev/tty, puts it in raw mode (no echo, no line
// editing, no signal keys, no flow control, Enter gives 13; output
// post-processing stays on) and switches on mouse reporting. The terminal
// is restored on every way out (colours reset, mouse off, cursor shown,
// scrolling on the whole screen, the mode as it was): normal end, any exit
// code, a fatal signal, hang-up and termination. Without a terminal a key wait says so on standard error
// and ends the program with exit code 1.
//
// The screens need at least 80 columns and 24 rows: the first key wait,
// screen or prompt of a key wait on a terminal that reports less says so
// on standard error and ends the program with exit code 1. While keys are
// awaited, a resize draws the screen again from the screen model; SIGTSTP
// gives the terminal back before the program stops, and SIGCONT takes it
// again and draws the screen. A terminal taller than the model's 25 rows
// scrolls within them while it is ours, as the model does, and is given
// the model's screen when it is taken; the rows below stay blank.
#pragma once

// The size check now: for a program that will work with screens and keys
// from its start, before it reads or writes anything, and before a prompt
// that a key wait follows, so that a terminal too small is told so alone
// and no prompt is left unanswered. Done once; nothing with the keys of
// setkeyinput.
void needterminal();

// Restores the terminal now (idempotent). Called at exit by itself.
void terminalrestore();

// Called where a key wait wakes up after SIGHUP or SIGTERM, outside the
// signal handler, with the terminal already restored and the output to it
// cut off. It should save what must not be lost; the program then ends with
// exit code 1. Without a hook the program just ends.
using HangupHook = void (*)();
void sethanguphook(HangupHook hook);

// Test seam: read keys from this descriptor instead of /dev/tty (a pipe of
// prepared bytes). No raw mode is set on it. When the bytes run out, a key
// wait ends the program with exit code 1, as without a terminal.
void setkeyinput(int fd);
