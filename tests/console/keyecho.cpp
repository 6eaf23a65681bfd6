// A small program for the terminal tests: shows a line of digits and
// letters, then reads keys and shows each code at row 2, "key <code>".
// Every second wait is a waitkey. q ends it with 0, x with 1, ! aborts;
// p writes 60 numbered lines through the pager, then "end of lines"; g
// shows a text with control characters as stored texts are shown.
// "-i" reads the keys from standard input through the test seam; any other
// argument is a file that the hang-up hook writes "hook ran" into. A second
// argument "help" sets a help page of two lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/help.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace {

const char* hookfile = nullptr;

constexpr std::string_view helplines[] = {"KEYECHO HELP", "any key goes back"};

void pagedlines() {
  cls();
  Pager pager;
  for (int i = 1; i <= 60; ++i) pager.write("line " + std::to_string(i) + "\n");
  pager.write("end of lines");
}

void onhangup() {
  if (std::FILE* f = std::fopen(hookfile, "w")) {
    std::fputs("hook ran\n", f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-i") == 0) {
    setkeyinput(0);
  } else if (argc > 1) {
    hookfile = argv[1];
    sethanguphook(onhangup);
  }
  if (argc > 2 && std::strcmp(argv[2], "help") == 0) sethelppage(helplines);
  cls();
  showat(1, 1, "keyecho ready");
  showat(5, 1, "0123456789 L");
  showat(6, 1, "\xc9\xcd\xbb");  // code page 437 box corner, line, corner
  showat(7, 1, "ab\ncd");  // the line feed starts row 8 at column 1
  int count = 0;
  for (;;) {
    KeyCode code = count % 2 ? waitkey() : getkey();
    ++count;
    clearline(2);
    conprintf("key %u #%d", unsigned(code), count);
    if (code == 'q') return 0;
    if (code == 'x') return 1;
    if (code == '!') std::abort();
    if (code == 'p') pagedlines();
    if (code == 'g') showstoredat(3, 1, "a\x01\x0b\x0e\x1b[2J\x7f\x1f\x80z");
  }
}
