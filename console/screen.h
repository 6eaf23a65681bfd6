// Screen output by escape sequences: cursor position, clear, colour pairs,
// texts, numbers and yes/no values at a row and column (counted from 1).
// Every operation takes the row first, except gotoxy (column first).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The shared six-character number text (and its terminator): formatnumber
// writes it, shownumat shows it, the field editor edits a number in it.
extern char numbertext[7];

void gotoxy(int16_t column, int16_t row);
void cls();
void normalcolor();     // green on black
void inputcolor();      // black on cyan
void alertcolor();      // red on black
void highlightcolor();  // black on yellow
void clearline(int16_t row);
void showat(int16_t row, int16_t column, std::string_view text);
// showat for a text from the user's data: control characters show as the
// code page's glyphs, never as themselves (see conwritestored).
void showstoredat(int16_t row, int16_t column, std::string_view text);
void shownumat(int16_t row, int16_t column, int16_t value);
void showflagat(int16_t row, int16_t column, int16_t flag);
void formatnumber(int16_t value);

// A text at its place: screens keep their fixed texts as tables of these.
struct ScreenText {
  int16_t row;
  int16_t column;
  const char* text;
};

// Writes every text of the table with showat, in table order.
void showtexts(std::span<const ScreenText> texts);
