// Form fields and the field editor.
//
// A screen starts with newscreen, draws its labels, shows and registers its
// fields with textfield, numberfield and flagfield, and hands over to
// editfields, which edits the caller's variables in place until the user
// leaves the last field (result 1) or presses Esc (result 0). Registering the
// same variable at the same place again reuses its entry, so a form shown
// again any number of times stays editable.
//
// Clicks in a form: a click on a field makes it current with the cursor on
// the clicked cell; a click on a click region (keys.h) gives its keys; a
// click anywhere else gives no key. newscreen clears the click regions.
//
// A text field also takes Home (its first cell), End (the cell after its
// last character that is not a blank, or its last cell when full), Ctrl-End
// (blanks from the cursor to its end) and Ins (typing inserts, moving the
// rest of the field right, with a block cursor; a field whose last cell is
// taken rings instead; Ins again overwrites). Each editfields starts
// overwriting. Number and yes/no fields, and the menu prompt's cell, ring
// for these keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

enum FieldKind : uint16_t { FIELD_TEXT = 1, FIELD_NUMBER = 2, FIELD_FLAG = 3 };

struct FormField {
  int16_t column;
  int16_t row;
  uint16_t kind;
  void* value;  // char* text for FIELD_TEXT, int16_t* otherwise
};

constexpr int FIELDTABLESIZE = 50;

void newscreen();
// The text must hold at least one character; its length is the field width.
void textfield(int16_t row, int16_t column, char* text);
void numberfield(int16_t row, int16_t column, int16_t* value);
void flagfield(int16_t row, int16_t column, int16_t* value);
int16_t editfields();
// The menu prompt's one-cell field: a text field that is no click target,
// so that on a screen without click regions a click still gives the
// character in the cell.
void choicefield(int16_t row, int16_t column, char* text);

// Reads a number field's text as the editor stores it: leading blanks and
// tabs, an optional sign, digits up to the first other character (none give
// 0); a value beyond the 16-bit range is clamped to -32768 or 32767.
int16_t readnumbertext(const char* text);

// Appends blanks until text has width characters; never cuts. The buffer
// must hold width + 1 bytes. Called with an array, the width is kept within
// the array; a plain pointer is trusted to be large enough.
void padrighttext(char* text, int width);
template <std::size_t N>
void padright(char (&text)[N], int width) {
  static_assert(N > 0);
  padrighttext(text, width < int(N) ? width : int(N) - 1);
}
// A template, so that an array argument prefers the checked form above (a
// plain function would win the tie against it).
template <typename Pointer>
  requires std::is_same_v<Pointer, char*>
void padright(Pointer text, int width) {
  padrighttext(text, width);
}
// Removes trailing blanks, never the first character: all blanks give " ".
void trimright(char* text);
