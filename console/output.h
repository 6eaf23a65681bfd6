// The one route from the programs to standard output.
//
// Every byte the programs write to standard output goes through here, so
// that the screen model (screenmodel.h) sees what the user sees and a mouse
// click can be answered with the character in a cell. Bytes 128-255 are code
// page 437 characters and go out as their UTF-8 forms. When standard output
// is a terminal every call is written before it returns (a terminal that
// does not take it holds the call in a wait that a hang-up or termination
// ends, console/terminal.h); otherwise output is block-buffered, and put
// out before each key wait. A standard output or terminal that is lost
// (EPIPE, EIO) ends an interactive program as a hang-up.
#pragma once

#include <cstddef>
#include <string_view>

void conwrite(std::string_view bytes);
// A text from the user's data: its control characters (1-31, 127) never
// reach the terminal as they are, they show as the code page's glyphs
// (a middle dot for 127). Everything else as conwrite.
void conwritestored(std::string_view text);
// The same text as standard error gets it: its bytes 128-255 in their UTF-8
// forms, its control characters as glyphs, on a terminal or not.
void errwritestored(std::string_view text);
void conprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether standard output is a terminal: texts from the user's data then
// show their control characters as glyphs; into a pipe or a file a script
// gets them as the data file holds them.
bool outputisterminal();
// Flushes standard output; false when anything written so far could not be
// put out (a full disk, a closed pipe), so that a command can say so.
bool conflush();
// How many bytes conwrite puts out for the byte c: 1 below 128, else the
// length of the UTF-8 form of the code page 437 character.
std::size_t conoctets(unsigned char c);
