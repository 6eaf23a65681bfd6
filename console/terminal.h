// The terminal mode of the planner, and the signals that end it.
//
// The first key wait opens /dev/tty, puts it in raw mode (no echo, no line
// editing, no signal keys, no flow control, Enter gives 13; output
// post-processing stays on) and switches on mouse reporting. The terminal
// is restored on every way out (colours reset, mouse off, cursor shown,
// scrolling on the whole screen, the mode as it was): normal end, any exit
// code, a fatal signal, hang-up and termination. Without a terminal a key wait says so on standard error
// and ends the program with exit code 1.
//
// From the first key wait on (before it nothing can be unsaved, and they
// end the program at once), a SIGHUP or SIGTERM ends the program at the
// next safe point: a key wait,
// a wait for the terminal to take output (one that does not read holds the
// program there, never in a write), or a wait of waitchild or writewaiting.
// A terminal or standard output that is lost (a write fails with EIO or
// EPIPE) is a hang-up too, once the program works with the terminal (its
// first key wait, or a hang-up hook set). Either way the terminal is given
// back as far as it takes it within half a second, the hang-up hook runs and
// the program ends with exit code 1.
//
// The screens need at least 80 columns and 24 rows: the first key wait,
// screen or prompt of a key wait on a terminal that reports less says so
// on standard error and ends the program with exit code 1. While keys are
// awaited, a resize draws the screen again from the screen model; a resize
// below 80 x 24 shows instead the one line "Make the terminal at least
// 80x24 (now <c>x<r>)", and until the terminal is large enough again every
// key but F1 is read and dropped; SIGTSTP
// gives the terminal back before the program stops, and SIGCONT takes it
// again and draws the screen. A terminal taller than the model's 25 rows
// scrolls within them while it is ours, as the model does, and is given
// the model's screen when it is taken; the rows below stay blank.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string_view>

// The size check now: for a program that will work with screens and keys
// from its start, before it reads or writes anything, and before a prompt
// that a key wait follows, so that a terminal too small is told so alone
// and no prompt is left unanswered. Done once; nothing with the keys of
// setkeyinput. False when there is no terminal to read keys from: the
// first key wait then ends the program.
bool needterminal();

// Restores the terminal as the program ends (idempotent): a signal then
// ends nothing, and a terminal that takes nothing holds the end for half a
// second at most. Called at exit by itself.
void terminalrestore();

// Called at a safe point after SIGHUP or SIGTERM, or where the terminal or
// standard output was lost, outside the signal handler, with the terminal
// already restored and the output to it cut off. It should save what must
// not be lost; the program then ends with exit code 1. Without a hook the
// program just ends.
using HangupHook = void (*)();
void sethanguphook(HangupHook hook);

// SIGPIPE and SIGXFSZ are ignored from here on: a reader that went away or
// a file size limit makes the write fail (EPIPE, EFBIG), as any other
// failure of the write, instead of ending the program with what it did not
// save. Called first thing.
void ignorewritesignals();
// Sets up the attributes of a posix_spawn so that the child gets the
// signals ignorewritesignals ignores at their defaults, as a program
// started from a shell does (an ignored signal stays ignored across exec).
void childsignals(posix_spawnattr_t* attributes);

// Writes all of bytes to fd (the writing end of a pipe to another program),
// which it makes non-blocking, waiting while the reader takes none. True
// when written; false with errno when a write failed (EPIPE: the reader has
// gone). The wait is a safe point: a SIGHUP or SIGTERM ends the program in it.
bool writewaiting(int fd, std::string_view bytes);

// Waits for the child process to end, its wait status in status. 0 when it
// ended, -1 with errno when it cannot be waited for. The wait is a safe
// point: a SIGHUP or SIGTERM ends the program in it, and the child is left
// to itself.
int waitchild(pid_t child, int& status);

// Test seam: read keys from this descriptor instead of /dev/tty (a pipe of
// prepared bytes). No raw mode is set on it. When the bytes run out, a key
// wait ends the program with exit code 1, as without a terminal.
void setkeyinput(int fd);
