// The terminal mode, keys and mouse as a user's terminal sees them, on the
// key-echo program under the harness.
#include <gtest/gtest.h>
#include <termios.h>

#include "tests/harness/termharness.h"

namespace {

class KeyEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(term.start({KEYECHO}));
    ASSERT_TRUE(term.waitfor("keyecho ready"));
  }
  // Sends bytes and waits until the program shows their key code.
  void expectkey(std::string_view bytes, unsigned code) {
    term.type(bytes);
    ++count;
    std::string shown = "key " + std::to_string(code) + " #" + std::to_string(count);
    EXPECT_TRUE(term.waitrow(2, shown)) << "sent " << testing::PrintToString(std::string(bytes))
                                        << ", row 2 shows: " << term.row(2);
  }
  TermHarness term;
  int count = 0;
};

TEST_F(KeyEcho, CursorKeysAndDeleteInBothForms) {
  struct { const char* bytes; unsigned code; } cases[] = {
      {"\x1b[A", 0x4800}, {"\x1b[B", 0x5000}, {"\x1b[D", 0x4B00}, {"\x1b[C", 0x4D00},
      {"\x1bOA", 0x4800}, {"\x1bOB", 0x5000}, {"\x1bOD", 0x4B00}, {"\x1bOC", 0x4D00},
      {"\x1b[3~", 0x5300}, {"\x1b[1~", 0x4700}, {"\x1b[4~", 0x4F00}, {"\x1b[[A", 0x3B00},
  };
  for (auto& c : cases) expectkey(c.bytes, c.code);
}

TEST_F(KeyEcho, ControlKeysArriveAsThemselves) {
  expectkey("\x13", 19);  // Ctrl-S: flow control is off
  expectkey("\x11", 17);  // Ctrl-Q
  expectkey("\x03", 3);   // Ctrl-C raises no signal
  expectkey("\r", 13);    // Enter is not turned into a line feed
}

TEST_F(KeyEcho, LoneEscIsTheEscKey) {
  expectkey("\x1b", 27);
  expectkey("a", 97);
}

TEST_F(KeyEcho, ClickOnDigitReturnsThatDigit) {
  term.click(5, 4);
  ++count;
  EXPECT_TRUE(term.waitrow(2, "key 51 #1")) << term.row(2);
}

TEST_F(KeyEcho, DragReturnsTheReleaseCell) {
  term.drag(5, 1, 5, 12);
  ++count;
  EXPECT_TRUE(term.waitrow(2, "key 76 #1")) << term.row(2);  // L
}

}  // namespace
