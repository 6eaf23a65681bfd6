// Find at the three menus: the prompt on row 22, the tasks found in the
// paged chooser, the update form of the one chosen, and the way back to
// the menu the key was pressed at.
#include <cctype>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

constexpr const char* ESC = "\x1b";
constexpr const char* CTRLQ = "\x11";  // ends a form past its last field

enum class Menu { main, listing, project };

const char* menuname(Menu menu) {
  switch (menu) {
    case Menu::main: return "main menu";
    case Menu::listing: return "listing menu";
    case Menu::project: return "project menu";
  }
  return "";
}

// A line of the chooser as the user reads it.
struct FoundLine {
  const char* project;
  const char* description;
  const char* status;
  const char* due;
};

class Find : public PlannerTest {
 protected:
  // From the main menu to the menu, its prompt waiting for a key.
  void openmenu(Menu menu) {
    if (menu == Menu::listing) keys("1");
    if (menu == Menu::project) {
      ASSERT_TRUE(plannerdriver::openproject(term)) << term.screen();
    }
    ASSERT_TRUE(atmenu(menu)) << menuname(menu) << "\n" << term.screen();
  }
  bool atmenu(Menu menu) {
    switch (menu) {
      case Menu::main: return atmainmenu();
      case Menu::listing:
        return term.waitrow(8, "List Unfinished tasks") && term.waitrow(18, "Enter the number of your choice (0-4):") &&
               term.waitcursor(18, 58) && term.waitquiet();
      case Menu::project:
        return term.waitrow(8, "Process a Project") && term.waitrow(20, "Enter the number of your choice (0-5):") &&
               term.waitcursor(20, 58) && term.waitquiet();
    }
    return false;
  }
  // Presses the key and waits for the prompt's field on row 22.
  void askfind(const char* key) {
    term.type(key);
    ASSERT_TRUE(term.waitrow(22, "Find tasks containing:")) << term.screen();
    ASSERT_TRUE(term.waitcursor(22, 24)) << term.screen();
    term.waitquiet();
  }
  // The cells of a row from column on, as UTF-8 (a code page 437 letter is
  // one cell and two bytes).
  std::string cells(int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) appendutf8(text, term.cell(row, c));
    return text;
  }
  // The chooser shows the lines, numbered from 1, and nothing below them.
  void expectlines(const std::vector<FoundLine>& lines, const std::string& text) {
    ASSERT_TRUE(term.waitrow(3, "Select a task")) << term.screen();
    ASSERT_TRUE(term.waitcursor(23, 62)) << term.screen();
    term.waitquiet();
    const std::string heading = "Tasks containing \"" + text + "\"";
    EXPECT_NE(term.row(2).find(heading), std::string::npos) << term.screen();
    EXPECT_EQ(cells(5, 8, 7), "Project");
    EXPECT_EQ(cells(5, 29, 4), "Task");
    EXPECT_EQ(cells(5, 60, 6), "Status");
    EXPECT_EQ(cells(5, 70, 3), "Due");
    int row = 7;
    for (const FoundLine& line : lines) {
      SCOPED_TRACE(line.description);
      EXPECT_EQ(cells(row, 1, 6), padded(std::string(5, ' ') + std::to_string(row - 6), 6));
      EXPECT_EQ(cells(row, 8, 20), padded(line.project, 20));
      EXPECT_EQ(cells(row, 29, 29), padded(line.description, 29));
      EXPECT_EQ(cells(row, 60, 7), padded(line.status, 7));
      EXPECT_EQ(cells(row, 70, 8), padded(line.due, 8));
      ++row;
    }
    EXPECT_EQ(term.row(row), std::string(80, ' ')) << term.screen();
    EXPECT_EQ(textat(term, 23, 1, 55), "Enter the number of the task you want or 0 for none -->");
  }
};

struct FindCase {
  const char* name;
  Menu menu;
  const char* key;
  std::string text;  // as typed, UTF-8
  std::vector<FoundLine> lines;  // none: the message that nothing matched
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

// find.dat: Garden (Dig the beds, waiting for "the SPADE from next door";
// Buy seeds), House (Paint the café sign, started; Fix the spade, waiting
// for "plumber"), Office (File the spade receipts, done), Empty.
const FindCase findcases[] = {
    {"no match", Menu::main, "F", "zebra", {}},
    {"one match", Menu::listing, "f", "seeds", {{"Garden", "Buy seeds", "", "26/12/30"}}},
    {"matches in several projects, a waiting-for note among them",
     Menu::project,
     "/",
     "spade",
     {{"Garden", "Dig the beds", "OVERDUE", "26/12/20"},
      {"House", "Fix the spade", "Waiting", "27/01/15"},
      {"Office", "File the spade receipts", "Done", ""}}},
    {"a match in the waiting-for note alone, capitals typed",
     Menu::main,
     "f",
     "PLUMBER",
     {{"House", "Fix the spade", "Waiting", "27/01/15"}}},
    {"a code page 437 capital finds its small letter",
     Menu::listing,
     "/",
     "CAF\u00c9",
     {{"House", "Paint the caf\u00e9 sign", "Started", "27/01/02"}}},
    {"the whole text must be there", Menu::project, "F", "spade work", {}},
};

class FindCases : public Find, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindCases, ListsEveryTaskThatHoldsTheTextAndReturnsToItsMenu) {
  const FindCase& c = GetParam();
  usefixture("find.dat");
  startatmenu();
  openmenu(c.menu);
  askfind(c.key);
  keys(c.text + "\r");
  if (c.lines.empty()) {
    ASSERT_TRUE(term.waitrow(23, "Press any key to return to menu.")) << term.screen();
    term.waitquiet();
    EXPECT_EQ(cells(22, 1, 80), padded("No tasks contain \"" + c.text + "\".", 80));
    EXPECT_EQ(written().find("Select a task"), std::string::npos);
    keys(" ");
  } else {
    expectlines(c.lines, c.text);
    keys(ESC);
  }
  EXPECT_TRUE(atmenu(c.menu)) << menuname(c.menu) << "\n" << term.screen();
  keys("e");
  EXPECT_EQ(term.waitexit(), 0);
  EXPECT_EQ(data(), readfile(fs::path(PLANNER_FIXTURES) / "find.dat")) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Menus, FindCases, ::testing::ValuesIn(findcases),
                         [](const ::testing::TestParamInfo<FindCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// Esc at the prompt, an empty entry and one that begins with a blank
// return to the menu without a list.
TEST_F(Find, EscOrAnEmptyEntryReturnsToTheMenu) {
  const struct {
    Menu menu;
    const char* typed;
  } cases[] = {
      {Menu::main, ESC}, {Menu::main, "\r"},    {Menu::listing, ESC},
      {Menu::listing, "\r"}, {Menu::project, ESC}, {Menu::project, " spade\r"},
  };
  usefixture("find.dat");
  startatmenu();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(menuname(c.menu)) + " " + c.typed);
    openmenu(c.menu);
    askfind("f");
    keys(c.typed);
    EXPECT_TRUE(atmenu(c.menu)) << term.screen();
    EXPECT_EQ(written().find("Select a task"), std::string::npos);
    if (c.menu == Menu::listing) keys("0");
    if (c.menu == Menu::project) keys("0");
    ASSERT_TRUE(atmainmenu()) << term.screen();
  }
}

// The prompt stands over the menu it was asked at; the menu's items give
// no key while it waits.
TEST_F(Find, ThePromptStandsOverTheMenuAndItsItemsAreNoClickTargets) {
  usefixture("find.dat");
  startatmenu();
  askfind("F");
  EXPECT_EQ(textat(term, 8, 29, 9), "Main Menu");
  EXPECT_EQ(textat(term, 13, 21, 20), "2 - Select a project");
  term.click(13, 25);
  term.waitquiet();
  EXPECT_EQ(textat(term, 22, 24, 10), std::string(10, ' ')) << term.screen();
  keys("seeds\r");
  expectlines({{"Garden", "Buy seeds", "", "26/12/30"}}, "seeds");
}

// Chosen from the project menu of another project, the task opens in its
// own project's update form; the change is stored there.
TEST_F(Find, ChoosingATaskOpensItsUpdateFormAndStoresTheChange) {
  usefixture("find.dat");
  startatmenu();
  openmenu(Menu::project);  // Garden
  askfind("f");
  keys("spade\r");
  expectlines({{"Garden", "Dig the beds", "OVERDUE", "26/12/20"},
               {"House", "Fix the spade", "Waiting", "27/01/15"},
               {"Office", "File the spade receipts", "Done", ""}},
              "spade");
  keys("2\r");
  ASSERT_TRUE(term.waitrow(8, "Update a task")) << term.screen();
  ASSERT_TRUE(term.waitcursor(12, 22));
  term.waitquiet();
  EXPECT_EQ(textat(term, 10, 1, 16), "PROJECT:   House");
  EXPECT_EQ(textat(term, 17, 22, 13), "Fix the spade");
  EXPECT_EQ(textat(term, 18, 22, 7), "plumber");
  keys(std::string(5, '\r') + "Fix the shovel" + std::string(59 - 14, ' ') + CTRLQ);
  ASSERT_TRUE(atmenu(Menu::project)) << term.screen();
  EXPECT_NE(term.row(9).find("Project:  Garden"), std::string::npos) << term.screen();
  keys("e");
  ASSERT_EQ(term.waitexit(), 0);
  std::string expected = readfile(fs::path(PLANNER_FIXTURES) / "find.dat");
  expected.replace(expected.find("tFix the spade"), 14, "tFix the shovel");
  // The changed task keeps its place after House's other task.
  EXPECT_EQ(data(), expected);
}

// Tasks of more than one page page forward; a click on a line chooses it.
TEST_F(Find, ManyTasksArePagedAndAClickChoosesOne) {
  writedata(numberedprojects(12));
  startatmenu();
  askfind("f");
  keys("TASK OF\r");
  ASSERT_TRUE(term.waitrow(23, "Enter the number of the task you want or 0 to see more -->")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(cells(7, 8, 10), "Project 01");
  EXPECT_EQ(cells(16, 1, 6), "    10");
  EXPECT_EQ(cells(16, 8, 10), "Project 10");
  keys("0\r");
  expectlines({{"Project 11", "Task of Project 11", "", "27/01/10"}, {"Project 12", "Task of Project 12", "", "27/01/10"}},
              "TASK OF");
  term.click(8, 40);
  ASSERT_TRUE(term.waitrow(8, "Update a task")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(textat(term, 10, 1, 21), "PROJECT:   Project 12");
  keys(ESC);
  EXPECT_TRUE(atmainmenu()) << term.screen();
}

}  // namespace
}  // namespace plannertest
