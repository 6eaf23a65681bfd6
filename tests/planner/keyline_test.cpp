// The menus' key line at row 24 and what a click on its names gives, and a
// terminal made smaller than 80x24 while the planner runs.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/planner/plannertest.h"
#include "tests/support/plannerdriver.h"

namespace plannertest {
namespace {

constexpr const char* F1 = "\x1bOP";

// A menu: the keys that lead there from the main menu, its prompt, and its
// key line.
struct MenuPath {
  const char* keys;
  int promptrow;
  const char* prompt;
  const char* keyline;
};

const MenuPath mainmenu = {"", 20, "Enter the number of your choice (1-7):", "F1 Help  F Find  Z Undo"};
const MenuPath listmenu = {"1", 18, "Enter the number of your choice (0-4):", "F1 Help  F Find  Z Undo  N Next days"};
const MenuPath projectmenu = {"21\r", 20, "Enter the number of your choice (0-5):", "F1 Help  F Find  Z Undo  M Move"};

// The planner on a copy of three.dat in a folder of its own, at a menu.
struct MenuRun {
  explicit MenuRun(const MenuPath& menu, int rows = 25) : term(rows, 80) {
    fs::copy_file(fs::path(PLANNER_FIXTURES) / "three.dat", scratch / "project.dat");
    if (!term.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + scratch.path().string()})) return;
    if (!plannerdriver::atmainmenu(term)) return;
    for (const char* key = menu.keys; *key != '\0'; ++key) {
      term.type(std::string(1, *key));
      term.waitquiet();
    }
    ready = term.waitrow(menu.promptrow, menu.prompt) && term.waitquiet();
  }

  testfiles::ScratchFolder scratch{"duebook-keyline"};
  TermHarness term;
  bool ready = false;
};

struct KeyLineRow {
  const char* name;
  const MenuPath* menu;
  int rows;
};

void PrintTo(const KeyLineRow& c, std::ostream* out) { *out << c.name; }

const KeyLineRow keylinerows[] = {
    {"main_menu", &mainmenu, 25},
    {"listing_menu", &listmenu, 25},
    {"project_menu", &projectmenu, 25},
    {"main_menu_on_24_rows", &mainmenu, 24},
    {"project_menu_on_24_rows", &projectmenu, 24},
};

class KeyLineShown : public ::testing::TestWithParam<KeyLineRow> {};

TEST_P(KeyLineShown, RowTwentyFourNamesTheMenusOtherKeysFromColumnOne) {
  const KeyLineRow& c = GetParam();
  MenuRun run(*c.menu, c.rows);
  ASSERT_TRUE(run.ready) << run.term.screen();
  EXPECT_EQ(run.term.row(24), padded(c.menu->keyline)) << run.term.screen();
  EXPECT_EQ(run.term.row(23), padded("")) << run.term.screen();
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLineShown, ::testing::ValuesIn(keylinerows),
                         [](const ::testing::TestParamInfo<KeyLineRow>& info) { return std::string(info.param.name); });

// A click on a cell of the key line at a menu, and the key that must have
// the same effect there (nullptr: no key, so nothing may happen).
struct KeyLineClick {
  const char* name;
  const MenuPath* menu;
  int column;
  const char* typed;
};

void PrintTo(const KeyLineClick& c, std::ostream* out) { *out << c.name; }

const KeyLineClick keylineclicks[] = {
    {"main_F1_of_F1_Help", &mainmenu, 1, F1},
    {"main_Help_of_F1_Help", &mainmenu, 7, F1},
    {"main_F_of_F_Find", &mainmenu, 10, "F"},
    {"main_Undo_of_Z_Undo", &mainmenu, 23, "Z"},
    {"main_blank_between_names", &mainmenu, 8, nullptr},
    {"main_blank_after_the_line", &mainmenu, 25, nullptr},
    {"listing_Help_of_F1_Help", &listmenu, 5, F1},
    {"listing_Find_of_F_Find", &listmenu, 14, "F"},
    {"listing_Z_of_Z_Undo", &listmenu, 18, "Z"},
    {"listing_days_of_N_Next_days", &listmenu, 36, "N"},
    {"listing_blank_after_the_line", &listmenu, 37, nullptr},
    {"project_F1_of_F1_Help", &projectmenu, 2, F1},
    {"project_Find_of_F_Find", &projectmenu, 15, "F"},
    {"project_Undo_of_Z_Undo", &projectmenu, 20, "Z"},
    {"project_M_of_M_Move", &projectmenu, 26, "M"},
    {"project_Move_of_M_Move", &projectmenu, 31, "M"},
    {"project_blank_between_Undo_and_Move", &projectmenu, 24, nullptr},
};

class KeyLineClicked : public ::testing::TestWithParam<KeyLineClick> {};

// A name picks its key: the click leaves the screen and the bells exactly
// as typing that key does at the same menu (a key the menu refuses rings
// the bell and shows in the prompt's field; F1 shows the help page).
TEST_P(KeyLineClicked, GivesWhatTypingItsKeyGives) {
  const KeyLineClick& c = GetParam();
  MenuRun clicked(*c.menu);
  ASSERT_TRUE(clicked.ready) << clicked.term.screen();
  const std::string before = clicked.term.screen();
  const int bellsbefore = clicked.term.bells();
  clicked.term.click(24, c.column);
  clicked.term.waitquiet(300);
  const std::string afterclick = clicked.term.screen();
  const int clickbells = clicked.term.bells() - bellsbefore;

  if (c.typed == nullptr) {
    EXPECT_EQ(afterclick, before) << "a click between the names changed the screen";
    EXPECT_EQ(clickbells, 0);
    return;
  }
  MenuRun typed(*c.menu);
  ASSERT_TRUE(typed.ready) << typed.term.screen();
  const int typedbellsbefore = typed.term.bells();
  typed.term.type(c.typed);
  typed.term.waitquiet(300);
  const std::string aftertyped = typed.term.screen();
  ASSERT_NE(aftertyped, before) << "typing the key shows nothing, so the comparison says nothing";
  EXPECT_EQ(afterclick, aftertyped);
  EXPECT_EQ(clickbells, typed.term.bells() - typedbellsbefore);
  if (std::string_view(c.typed) == F1) {
    EXPECT_EQ(clicked.term.row(1).substr(0, 12), "DUEBOOK HELP");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, KeyLineClicked, ::testing::ValuesIn(keylineclicks),
                         [](const ::testing::TestParamInfo<KeyLineClick>& info) { return std::string(info.param.name); });

using KeyLineMessage = PlannerTest;

// A message on row 24 takes the key line's place: a click on it, or where
// a name stood, gives no key; the menu drawn next shows the line again.
TEST_F(KeyLineMessage, TakesTheLinesPlaceUntilTheMenuIsDrawnAgain) {
  usefixture("three.dat");
  startatmenu();
  keys("Z");
  ASSERT_TRUE(term.waitrow(24, "Nothing to undo")) << term.screen();
  const std::string before = term.screen();
  const auto bellsbefore = term.bells();
  for (const int column : {1, 3, 10, 20}) {
    term.click(24, column);
    term.waitquiet(300);
    EXPECT_EQ(term.screen(), before) << "column " << column;
  }
  EXPECT_EQ(term.bells(), bellsbefore);
  keys("1");
  EXPECT_TRUE(term.waitrow(24, listmenu.keyline)) << term.screen();
}

using HelpPage = PlannerTest;

// F1 names the keys of the key line, and those of text fields, beside the
// page's first content: each text on a row of its own page.
TEST_F(HelpPage, NamesTheMenusOtherKeysAndTheFieldKeys) {
  usefixture("three.dat");
  startatmenu();
  term.type(F1);
  ASSERT_TRUE(term.waitrow(1, "DUEBOOK HELP")) << term.screen();
  term.waitquiet();
  const std::pair<int, const char*> named[] = {
      {3, "Menus  Type the digit or the capital letter of an item"},
      {11, "Dates  26/12/22"},
      {15, "next fri  2027-01-15  in 3 days  next month  end of month (eom)  eoy"},
      {19, "Leave  5 or W writes the file"},
      {22, "F, f or /  Find tasks by a word"},
      {22, "Z  Undo the last change"},
      {23, "M  Move a task (project menu)"},
      {23, "N  Next days due (listing menu)"},
      {24, "Home, End; Ctrl-End clears the rest; Ins: insert/overwrite"},
  };
  for (const auto& [row, text] : named) EXPECT_NE(term.row(row).find(text), std::string::npos) << row << ": " << text;
  term.type(" ");
  EXPECT_TRUE(term.waitrow(24, mainmenu.keyline)) << term.screen();
}

// The screen as cells with their colours: its first 24 rows.
std::vector<std::tuple<char32_t, int, int>> cells(TermHarness& term) {
  std::vector<std::tuple<char32_t, int, int>> all;
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) all.emplace_back(term.cell(r, c), term.fg(r, c), term.bg(r, c));
  return all;
}

struct SmallSize {
  const char* name;
  int rows;
  int columns;
  const char* line;
};

void PrintTo(const SmallSize& c, std::ostream* out) { *out << c.name; }

const SmallSize smallsizes[] = {
    {"sixty_by_twenty", 20, 60, "Make the terminal at least 80x24 (now 60x20)"},
    {"one_column_short", 25, 79, "Make the terminal at least 80x24 (now 79x25)"},
    {"one_row_short", 23, 80, "Make the terminal at least 80x24 (now 80x23)"},
};

class TooSmall : public PlannerTest, public ::testing::WithParamInterface<SmallSize> {};

// Made too small at the main menu, the terminal shows one line; a key and
// a click meanwhile are dropped (the 7 would end the planner, the click
// open the listing menu), F1 still shows the help page; made large again,
// it shows the menu from the planner's own copy (the emulator forgot it),
// key line and cursor as they were, and the menu takes keys again.
TEST_P(TooSmall, ShowsOneLineDropsKeysButF1AndComesBackFromTheModel) {
  const SmallSize& c = GetParam();
  usefixture("three.dat");
  startatmenu();
  const auto before = cells(term);
  const auto cursor = term.cursor();

  term.resize(c.rows, c.columns);
  ASSERT_TRUE(term.waitrow(1, c.line)) << term.screen();
  term.type("7");
  term.click(12, 25);
  term.waitquiet(300);
  EXPECT_EQ(term.row(1), padded(c.line, std::size_t(c.columns)));
  for (int r = 2; r <= c.rows; ++r) EXPECT_EQ(term.row(r), padded("", std::size_t(c.columns))) << "row " << r;
  EXPECT_EQ(term.waitexit(300), -1) << "a key typed while too small acted";

  term.type(F1);
  ASSERT_TRUE(term.waitrow(1, "DUEBOOK HELP")) << term.screen();
  term.type("7");  // takes the page away, and nothing else
  ASSERT_TRUE(term.waitrow(1, c.line)) << term.screen();

  term.forget();
  term.resize(25, 80);
  ASSERT_TRUE(term.waitrow(8, "Main Menu")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(cells(term), before) << term.screen();
  EXPECT_EQ(term.cursor(), cursor);
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0) << term.screen();
}

INSTANTIATE_TEST_SUITE_P(Table, TooSmall, ::testing::ValuesIn(smallsizes),
                         [](const ::testing::TestParamInfo<SmallSize>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plannertest
