// The end of a program that has run out of memory. Every folder may call
// it; each program defines it, so that no layer below the screens decides
// how the user is told. The planner's (planner/nomemory.cpp) clears the
// screen, writes "*** ERROR *** Out of memory" and "Aborting program", and
// ends the program with exit code 1; nothing is saved.
#pragma once

[[noreturn]] void nomemory();
