// The bytes each screen operation writes to standard output, exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "console/output.h"
#include "console/screen.h"
#include "tests/support/testfiles.h"

namespace {

using testfiles::capturestdout;

// Runs screen operations with standard output captured and compares the bytes with literal
// expectations. A table of cases covers the short operations, pairing each one with its sequence;
// further tests cover the number text that formatnumber and shownumat share, and output too long
// for a small buffer. Texts go in as code page 437 and must come out as UTF-8, while escape
// sequences pass through unchanged.
struct Case {
  const char* name;
  std::function<void()> operation;
  std::string bytes;
};

TEST(ScreenOutput, EachOperationWritesItsSequence) {
  // Numbers are right-aligned in six columns, which -32768 fills exactly. A flag shows Y for 2 and
  // -1 as well as for 1-like values, and N for 0. conwritestored turns control bytes into visible
  // glyphs, so an escape inside a stored text cannot move the cursor or clear the screen.
  const Case cases[] = {
      {"gotoxy takes the column first", [] { gotoxy(5, 10); }, "\x1b[10;5H"},
      {"positions beyond the screen are written unchanged", [] { gotoxy(100, 30); }, "\x1b[30;100H"},
      {"cls selects the normal colours, clears, homes", [] { inputcolor(); cls(); },
       "\x1b[30;46m\x1b[32;40m\x1b[2J\x1b[H"},
      {"normalcolor", [] { normalcolor(); }, "\x1b[32;40m"},
      {"inputcolor", [] { inputcolor(); }, "\x1b[30;46m"},
      {"alertcolor", [] { alertcolor(); }, "\x1b[31;40m"},
      {"highlightcolor", [] { highlightcolor(); }, "\x1b[30;43m"},
      {"clearline", [] { clearline(3); }, "\x1b[3;1H\x1b[K"},
      {"showat", [] { showat(6, 26, "DUEBOOK PROGRAM"); }, "\x1b[6;26HDUEBOOK PROGRAM"},
      {"showat of an empty text only moves", [] { showat(20, 58, ""); }, "\x1b[20;58H"},
      {"code page 437 goes out as UTF-8", [] { showat(1, 1, "\xc9\xcd\xbb\xe9\xff"); },
       "\x1b[1;1H\u2554\u2550\u2557\u0398\u00a0"},
      {"the first and last translated bytes", [] { conwrite("a\x80" "b\xff" "c"); }, "a\u00c7" "b\u00a0" "c"},
      {"stored control characters as glyphs", [] { conwritestored("\x01\x07\x0a\x0d\x1b\x1f\x7f" "A"); },
       "\u263a\u2022\u25d9\u266a\u2190\u25bc\u00b7" "A"},
      {"stored texts keep code page 437", [] { showstoredat(2, 3, "\x80\xff"); }, "\x1b[2;3H\u00c7\u00a0"},
      {"shownumat 0", [] { shownumat(7, 1, 0); }, "\x1b[7;1H     0"},
      {"shownumat 42", [] { shownumat(7, 1, 42); }, "\x1b[7;1H    42"},
      {"shownumat -5", [] { shownumat(7, 1, -5); }, "\x1b[7;1H    -5"},
      {"shownumat 12345", [] { shownumat(7, 1, 12345); }, "\x1b[7;1H 12345"},
      {"shownumat -32768", [] { shownumat(7, 1, -32768); }, "\x1b[7;1H-32768"},
      {"showflagat 2", [] { showflagat(3, 4, 2); }, "\x1b[3;4HY"},
      {"showflagat -1", [] { showflagat(3, 4, -1); }, "\x1b[3;4HY"},
      {"showflagat 0", [] { showflagat(3, 4, 0); }, "\x1b[3;4HN"},
  };
  for (const Case& c : cases) EXPECT_EQ(capturestdout(c.operation), c.bytes) << c.name;
}

// numbertext is overwritten by the next call of either function, so its text has to be used or
// copied before then.
TEST(ScreenOutput, FormatnumberFillsTheSharedText) {
  formatnumber(-5);
  EXPECT_STREQ(numbertext, "    -5");
  formatnumber(32767);
  EXPECT_STREQ(numbertext, " 32767");
  capturestdout([] { shownumat(1, 1, 7); });
  EXPECT_STREQ(numbertext, "     7");  // shownumat replaces what it held
}

TEST(ScreenOutput, LongFormattedTextIsWrittenWhole) {
  std::string text(3000, 'x');
  // The result is 3002 characters long; formatting into a short fixed buffer would lose the end,
  // including the number.
  EXPECT_EQ(capturestdout([&] { conprintf("%s|%d", text.c_str(), 9); }), text + "|9");
}

// Long blocks (a report's) and short writes around them come out whole and
// in order, code page characters translated within the long ones too.
TEST(ScreenOutput, LongBlocksAndShortWritesKeepTheirOrder) {
  std::string block;
  for (int i = 0; i < 4000; ++i) block += "   Task:  line " + std::to_string(i) + (i % 1500 == 7 ? " \xcd\n" : "\n");
  const auto utf8 = [](const std::string& text) {
    std::string out;
    // One byte becomes three here, so the output is longer than the input and lengths cannot be
    // carried across.
    for (const char c : text) out += c == '\xcd' ? std::string("\u2550") : std::string(1, c);
    return out;
  };
  EXPECT_EQ(capturestdout([&] {
              conwrite("before ");
              conwrite(block);
              conprintf("%c[2J", 27);
              // 70000 bytes end in the middle of a line, so the next short write has to follow
              // directly with no line end between.
              conwrite(block.substr(0, 70000));
              conwrite("after");
            }),
            "before " + utf8(block) + "\x1b[2J" + utf8(block.substr(0, 70000)) + "after");
}

}  // namespace
