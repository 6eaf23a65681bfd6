// The key line of a menu as a user clicks it: each name gives its key, F1
// among them, the blanks between give none, and a message written over the
// row takes the line's place.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "tests/harness/termharness.h"

namespace {

// The demo's key line: "F1 Help" in columns 1-7, "F Find" in 10-15,
// "Z Undo" in 18-23; with "covered", "A note" over columns 1-6.
constexpr int NOKEY = 0;
constexpr int HELP = -1;

struct KeyLineClick {
  const char* name;
  const char* mode;
  int row;
  int column;
  int gives;  // the choice's code, NOKEY or HELP
};

void PrintTo(const KeyLineClick& c, std::ostream* out) { *out << c.name; }

const KeyLineClick clicks[] = {
    {"first_cell_of_F1_Help_shows_help", "", 24, 1, HELP},
    {"last_cell_of_F1_Help_shows_help", "", 24, 7, HELP},
    {"letter_of_F_Find", "", 24, 10, 'F'},
    {"last_cell_of_F_Find", "", 24, 15, 'F'},
    {"word_of_Z_Undo", "", 24, 20, 'Z'},
    {"blank_between_two_names", "", 24, 8, NOKEY},
    {"blank_after_the_line", "", 24, 24, NOKEY},
    {"covered_the_message_over_F1_Help", "covered", 24, 3, NOKEY},
    {"covered_where_F_Find_stood", "covered", 24, 10, NOKEY},
    {"covered_where_Z_Undo_stood", "covered", 24, 20, NOKEY},
    {"covered_an_item_still_gives_its_digit", "covered", 12, 25, '1'},
};

class KeyLineDemo : public ::testing::TestWithParam<KeyLineClick> {
 protected:
  // The demo in its mode, waiting at its prompt with the terminal raw.
  void startdemo(const std::string& mode) {
    std::vector<std::string> argv = {KEYLINEDEMO};
    if (!mode.empty()) argv.push_back(mode);
    ASSERT_TRUE(term.start(argv));
    ASSERT_TRUE(term.waitrow(20, "Enter the number of your choice (1-2):")) << term.screen();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(TermHarness::WAITMS);
    termios now{};
    while (!(term.ttymode(now) && !(now.c_lflag & ICANON)) && std::chrono::steady_clock::now() < limit)
      term.waitquiet(20);
    term.waitquiet();
  }
  std::string choiceshown(int code) { return "choice=" + std::to_string(code); }

  TermHarness term;
};

TEST_P(KeyLineDemo, ClickGivesTheKeyItNames) {
  const KeyLineClick& c = GetParam();
  startdemo(c.mode);
  const std::string before = term.screen();
  const int bellsbefore = term.bells();
  term.click(c.row, c.column);
  if (c.gives == HELP) {
    ASSERT_TRUE(term.waitrow(1, "DEMO HELP")) << term.screen();
    term.type("2");  // used up: takes the page away and chooses nothing
    ASSERT_TRUE(term.waitrow(24, "F1 Help  F Find  Z Undo")) << term.screen();
    term.waitquiet();
    EXPECT_EQ(term.screen(), before);
    term.click(24, 12);  // the line still works after the page
    EXPECT_TRUE(term.waitrow(22, choiceshown('f'))) << term.screen();
  } else if (c.gives == NOKEY) {
    term.waitquiet(300);
    EXPECT_EQ(term.screen(), before) << "a click that gives no key changed the screen";
    EXPECT_EQ(term.bells(), bellsbefore);
    term.type("2");  // still waiting for a choice
    EXPECT_TRUE(term.waitrow(22, choiceshown('2'))) << term.screen();
  } else {
    // The menu gives its choice in lower case.
    EXPECT_TRUE(term.waitrow(22, choiceshown(c.gives | 0x20))) << term.screen();
  }
  EXPECT_EQ(term.waitexit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLineDemo, ::testing::ValuesIn(clicks),
                         [](const ::testing::TestParamInfo<KeyLineClick>& info) { return std::string(info.param.name); });

}  // namespace
