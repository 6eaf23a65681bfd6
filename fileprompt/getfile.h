// The file name prompt: a full screen that asks for the name of a file to
// read or write, with a directory listing ("?"), a directory change ("\"),
// giving up ("/" or Esc) and a check by direction: "i" input (must exist),
// "o" output (overwrite confirmed, except "prn" and "con"), "w" input with
// wildcards, "?" no check.
#pragma once

#include <cstdint>
#include <string>

#include "base/outcome.h"

constexpr int FILENAMESIZE = 121;  // the caller's name buffer

// name: the default name on entry; on 0 the current directory and the entry.
// Returns 0 when a name was chosen, -1 when the user gave up.
int16_t getfile(const char* program, const char* filetype, char direction,
                const char* pattern, char* name);
// Whether a name may be written, for a caller that keeps some files of its
// own from being written over: done when it may, else why not.
using NameRefusal = Outcome (*)(const std::string& path);
// The same prompt for a caller that keeps the name in a string: no limit on
// the length of the current directory. With refuse, an output name it
// refuses is not taken: its message shows and the prompt asks again, before
// any overwrite question.
int16_t getfile(const char* program, const char* filetype, char direction,
                const char* pattern, std::string& name, NameRefusal refuse = nullptr);
void drawbox(int16_t left, int16_t top, int16_t right, int16_t bottom);
