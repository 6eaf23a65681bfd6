// Keys and clicks below getkey, for the console's own readers (the field
// editor). Internal to the console.
#pragma once

#include "console/keycodes.h"

struct Input {
  bool click = false;
  KeyCode key = 0;  // a key when click is false
  int row = 0;      // a click's cell on the 25 x 80 screen, from 1
  int column = 0;
};

// The next key or click (a press and its release inside the screen):
// first the keys still queued from a clicked region. The help page and the
// bell for input that is no key are dealt with on the way.
Input getinput();

// What a click gives where the caller has no use for it: the first key of
// the click region at its cell (the others are queued for getinput), or,
// on a screen without regions and without other targets, the character in
// the cell.
enum class ClickGives { nothing, regionkeys, cellcharacter };
ClickGives clickkey(const Input& click, bool othertargets, KeyCode& key);
