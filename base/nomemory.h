// The end of a program that has run out of memory. Every folder may call
// it; the console defines it, since it clears the screen before it says so.
#pragma once

// Clears the screen, writes "*** ERROR *** Out of memory" and
// "Aborting program", and ends the program with exit code 1. Nothing is
// saved.
[[noreturn]] void nomemory();
