// Screen output: each operation is a fixed sequence of writes.
#include "console/screen.h"

#include <cstdio>
#include <cstring>

#include "console/output.h"
#include "console/terminalio.h"

char numbertext[7] = "      ";

void gotoxy(int16_t column, int16_t row) { conprintf("%c[%d;%dH", 27, row, column); }

// The old console driver homed the cursor on erase-display; a terminal
// does not, so the home sequence follows.
void cls() {
  screenneeded();
  normalcolor();
  // This erase and the home after it must stay adjacent and in this order: the screen model
  // searches for exactly that pair to drop earlier text. The colours come first because the erase
  // fills the cells with the background in force.
  conprintf("%c[2J", 27);
  conprintf("%c[H", 27);
}

void normalcolor() { conprintf("%c[32;40m", 27); }
void inputcolor() { conprintf("%c[30;46m", 27); }
void alertcolor() { conprintf("%c[31;40m", 27); }
void highlightcolor() { conprintf("%c[30;43m", 27); }

void clearline(int16_t row) {
  gotoxy(1, row);
  conprintf("%c[K", 27);
}

void showat(int16_t row, int16_t column, std::string_view text) {
  gotoxy(column, row);
  conwrite(text);
}

void showstoredat(int16_t row, int16_t column, std::string_view text) {
  gotoxy(column, row);
  conwritestored(text);
}

// Overwrites the shared numbertext, so a number still needed from there is lost.
void shownumat(int16_t row, int16_t column, int16_t value) {
  formatnumber(value);
  showat(row, column, numbertext);
}

void showflagat(int16_t row, int16_t column, int16_t flag) {
  gotoxy(column, row);
  conwrite(flag != 0 ? "Y" : "N");
}

void formatnumber(int16_t value) {
  char digits[8];
  int length = std::snprintf(digits, sizeof digits, "%d", value);
  std::memset(numbertext, ' ', 6);
  // Right-aligns the digits and brings their terminator along: 42 has length 2 and lands at offset
  // 4. The longest value, -32768, fills all six places, so the offset never drops below 0.
  std::memcpy(numbertext + 6 - length, digits, size_t(length) + 1);
}

void showtexts(std::span<const ScreenText> texts) {
  for (const ScreenText& text : texts) showat(text.row, text.column, text.text);
}
