// The case conversion: downcase and upcase change the 26 ASCII letters alone,
// foldcase the code page's capitals too.
#include <gtest/gtest.h>

#include "base/textcase.h"

namespace {

TEST(TextCase, OnlyTheAsciiLettersChange) {
  struct Case {
    const char* name;
    int code, down, up;
  } cases[] = {
      {"first capital", 'A', 'a', 'A'},
      {"last capital", 'Z', 'z', 'Z'},
      {"first small letter", 'a', 'a', 'A'},
      {"last small letter", 'z', 'z', 'Z'},
      {"before A", '@', '@', '@'},
      {"after Z", '[', '[', '['},
      {"before a", '`', '`', '`'},
      {"after z", '{', '{', '{'},
      {"a digit", '7', '7', '7'},
      {"code page 437 small c cedilla", 0x87, 0x87, 0x87},
      {"code page 437 capital C cedilla", 0x80, 0x80, 0x80},
      {"a soft key code", 0x4800, 0x4800, 0x4800},
      {"nothing typed", -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(downcase(c.code), c.down);
    EXPECT_EQ(upcase(c.code), c.up);
  }
}

// A search folds the code page's capitals beyond ASCII as well; small
// letters without a capital in the code page, and the rest, stay.
TEST(TextCase, FoldcaseFoldsEveryCodePageCapital) {
  struct Case {
    const char* name;
    int code, folded;
  } cases[] = {
      {"an ASCII capital", 'Q', 'q'},
      {"an ASCII small letter", 'q', 'q'},
      {"a digit", '7', '7'},
      {"C cedilla", 0x80, 0x87},
      {"c cedilla", 0x87, 0x87},
      {"U umlaut", 0x9A, 0x81},
      {"E acute", 0x90, 0x82},
      {"A umlaut", 0x8E, 0x84},
      {"A ring", 0x8F, 0x86},
      {"AE", 0x92, 0x91},
      {"O umlaut", 0x99, 0x94},
      {"N tilde", 0xA5, 0xA4},
      {"capital sigma", 0xE4, 0xE5},
      {"capital phi", 0xE8, 0xED},
      {"a small letter without a capital (a grave)", 0x85, 0x85},
      {"sharp s", 0xE1, 0xE1},
      {"a box character", 0xC9, 0xC9},
      {"a soft key code", 0x4800, 0x4800},
      {"nothing typed", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(foldcase(c.code), c.folded);
  }
  // Every capital folds to a small letter that folds to itself.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(foldcase(foldcase(code)), foldcase(code)) << code;
}

}  // namespace
