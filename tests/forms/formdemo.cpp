// A small program that shows a form or a menu prompt, lets the user work it,
// then shows the resulting values on row 20 onwards and waits for a key, so
// that screen tests can read what the editor did.
//
//   formdemo form         number, text of 30, flag, text of 5, flag
//   formdemo one          one text field of one character
//   formdemo hidden       a key wait (cursor hidden), then the one field
//   formdemo again        a text and a number field shown again 60 times
//   formdemo fifty        51 distinct number fields on one screen
//   formdemo choice       a menu prompt that accepts 1-7 and Esc
//   formdemo choicenoesc  a menu prompt that accepts 1-4 only
//   formdemo regions      the menu prompt with a click region on each item
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/choice.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/screen.h"

namespace {

// Control characters as ^X, so that a result line never moves the cursor.
std::string visible(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32) {
      out += '^';
      out += char(c + 64);
    } else {
      out += *p;
    }
  }
  return out;
}

void showresult(int16_t row, const std::string& text) { showat(row, 1, text); }

void endwithkey() {
  waitkey();
  cls();
}

int formmode() {
  int16_t number = 42;
  char text[31] = "abc";
  padright(text, 30);
  int16_t flag = 0;
  char shorttext[6] = "xy";
  padright(shorttext, 5);
  int16_t lastflag = 1;

  newscreen();
  showat(1, 1, "FORM DEMO");
  showat(3, 10, "Number");
  numberfield(3, 30, &number);
  showat(4, 10, "Text");
  textfield(4, 30, text);
  showat(5, 10, "Flag");
  flagfield(5, 30, &flag);
  showat(6, 10, "Short");
  textfield(6, 30, shorttext);
  showat(7, 10, "Last flag");
  flagfield(7, 30, &lastflag);
  const int result = editfields();

  char line[120];
  std::snprintf(line, sizeof line, "r=%d n=%d f1=%d t2=[%s] f2=%d", result, number, flag,
                visible(shorttext).c_str(), lastflag);
  showresult(20, line);
  showresult(21, "t1=[" + visible(text) + "]");
  endwithkey();
  return 0;
}

int onemode(bool waitfirst) {
  char text[2] = " ";
  newscreen();
  if (waitfirst) {
    showat(1, 1, "Press any key");
    waitkey();
  }
  showat(3, 10, "One");
  textfield(3, 30, text);
  const int result = editfields();
  showresult(20, "r=" + std::to_string(result) + " t=[" + visible(text) + "]");
  endwithkey();
  return 0;
}

// The way the planner's screens let the user correct a form: the same
// fields shown and registered again, without newscreen, after every pass.
int againmode() {
  char text[6] = "hello";
  int16_t number = 0;
  int result = 1;
  int passes = 0;
  newscreen();
  while (passes < 60) {
    ++passes;
    showat(1, 1, "PASS " + std::to_string(passes) + " ");
    textfield(3, 30, text);
    numberfield(4, 30, &number);
    result = editfields();
    if (result == 0) break;
  }
  showresult(20, "r=" + std::to_string(result) + " n=" + std::to_string(number) + " t=[" +
                     visible(text) + "] passes=" + std::to_string(passes));
  endwithkey();
  return 0;
}

int fiftymode() {
  int16_t numbers[51] = {};
  newscreen();
  for (int i = 0; i < 51; ++i) numberfield(int16_t(3 + i / 5), int16_t(1 + (i % 5) * 10), &numbers[i]);
  const int result = editfields();
  showresult(20, "r=" + std::to_string(result) + " n50=" + std::to_string(numbers[49]) +
                     " n51=" + std::to_string(numbers[50]));
  endwithkey();
  return 0;
}

int choicemode(std::string_view allowed, bool regions = false) {
  newscreen();
  showat(6, 26, "DUEBOOK PROGRAM");
  showat(8, 21, "1. First");
  showat(10, 21, "2. Second");
  showat(12, 21, "3. Third");
  if (regions) {
    addclickregion(8, 21, 28, "1");
    addclickregion(10, 21, 29, "2");
    addclickregion(12, 21, 28, "3");
  }
  showat(20, 21, "Enter the number of your choice :");
  char choice = 0;
  getchoice(20, 58, &choice, allowed);
  showresult(22, "choice=" + std::to_string(int(static_cast<unsigned char>(choice))));
  endwithkey();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "form";
  if (mode == "form") return formmode();
  if (mode == "one") return onemode(false);
  if (mode == "hidden") return onemode(true);
  if (mode == "again") return againmode();
  if (mode == "fifty") return fiftymode();
  if (mode == "choice") return choicemode("1234567\x1b");
  if (mode == "choicenoesc") return choicemode("1234");
  if (mode == "regions") return choicemode("1234567\x1b", true);
  std::fprintf(stderr, "formdemo: unknown mode %s\n", argv[1]);
  return 2;
}
