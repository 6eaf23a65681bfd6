// The case conversion: the 26 ASCII letters change, nothing else does.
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

}  // namespace
