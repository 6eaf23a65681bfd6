// Project selection with its pages and counts, deleting and adding projects.
#include <string>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

// moreprompt is 61 characters long, so it ends just before the number field at column 62.
// lastprompt has 58, yet the field is expected at the same column.
const char* const moreprompt = "Enter the number of the project you want or 0 to see more -->";
const char* const lastprompt = "Enter the number of the project you want or 0 for none -->";

class Selection : public PlannerTest {
 protected:
  // Returns with the first page drawn and the number field waiting: first the title, then the
  // cursor, then quiet output, so that a test can read cells at once. A gtest ASSERT returns from
  // the function it stands in, so a failure here ends this helper but not the calling test.
  void openselection(int projects) {
    writedata(numberedprojects(projects));
    startatmenu();
    term.type("2");
    ASSERT_TRUE(term.waitrow(3, "Select a Project")) << term.screen();
    ASSERT_TRUE(term.waitcursor(23, 62));
    term.waitquiet();
  }
  // Row 7 onwards: the number right-aligned in columns 1-6, the name at 8.
  void expectpage(int firstproject, int count, const char* prompt) {
    // Ten lines are checked whatever the count, so a row left over from a fuller page fails as not
    // blank.
    for (int line = 0; line < 10; ++line) {
      const int row = 7 + line;
      if (line < count) {
        char expected[40];
        // The number restarts at 1 on each page while the names run on: firstproject 11 gives "
        // 1 Project 11", which is 6 + 1 + 10 = 17 characters, the width read below.
        std::snprintf(expected, sizeof expected, "%6d Project %02d", line + 1, firstproject + line);
        EXPECT_EQ(textat(term, row, 1, 17), expected) << term.screen();
      } else {
        EXPECT_EQ(term.row(row), std::string(80, ' ')) << term.screen();
      }
    }
    EXPECT_EQ(textat(term, 23, 1, std::string(prompt).size()), prompt) << term.screen();
  }
  // The prompt's number field at column 62.
  std::string numberfield() { return textat(term, 23, 62, 6); }
};

TEST_F(Selection, NoProjectsDrawsNothingAndTheMenuComesBack) {
  writedata("");
  startatmenu();
  // Selecting (2) and deleting (4) both go through the project list, so both keys are tried
  // without projects.
  for (const char* key : {"2", "4"}) {
    term.type(key);
    ASSERT_TRUE(atmainmenu()) << term.screen();
  }
  // A heading drawn and cleared again would be gone from the screen, so the output is searched for
  // it.
  EXPECT_EQ(written().find("Select a Project"), std::string::npos);
}

TEST_F(Selection, HeadingsAndTenProjectsMakeOnePage) {
  openselection(10);
  EXPECT_EQ(textat(term, 1, 26, 15), "DUEBOOK PROGRAM");
  EXPECT_EQ(textat(term, 3, 25, 16), "Select a Project");
  EXPECT_EQ(textat(term, 5, 49, 20), "--------Tasks-------");
  EXPECT_EQ(textat(term, 6, 50, 19), "Total   Open    Due");
  // Ten projects fill the page exactly; with nothing after them it already counts as the last page
  // and 0 means none.
  expectpage(1, 10, lastprompt);
  EXPECT_EQ(numberfield(), "     0");
  term.type("0\r");
  ASSERT_TRUE(atmainmenu()) << term.screen();
}

TEST_F(Selection, EleventhProjectIsOnASecondPageNumberedOne) {
  openselection(11);
  expectpage(1, 10, moreprompt);
  term.type("0\r");
  ASSERT_TRUE(term.waitrow(23, lastprompt)) << term.screen();
  term.waitquiet();
  expectpage(11, 1, lastprompt);
  EXPECT_EQ(numberfield(), "     0") << "each page starts at 0";
  // The choice counts within the page: 1 here is the eleventh project of the file.
  term.type("1\r");
  ASSERT_TRUE(term.waitrow(9, "Project:  Project 11")) << term.screen();
}

// A number off the page is asked for again in place: no redrawing, the
// number typed stays in the field.
TEST_F(Selection, NumbersOffThePageAreAskedForAgain) {
  openselection(11);
  // The number of screen clears so far; an equal number after the refused entries shows that the
  // page was not drawn again.
  const int drawn = clears();
  // There is an eleventh project, but this page takes only 1 to 10.
  term.type("11\r");
  ASSERT_TRUE(term.waitquiet());
  EXPECT_EQ(numberfield(), "    11");
  // Typing starts the field afresh: the 11 left in it is replaced, not added to.
  term.type("-1\r");
  ASSERT_TRUE(term.waitquiet());
  EXPECT_EQ(numberfield(), "    -1");
  EXPECT_EQ(clears(), drawn);
  expectpage(1, 10, moreprompt);
  EXPECT_EQ(term.cursor(), std::make_pair(23, 62));
  // After two refusals the field still takes a valid number, here the highest on the page.
  term.type("10\r");
  ASSERT_TRUE(term.waitrow(9, "Project:  Project 10")) << term.screen();
}

TEST_F(Selection, TwentyFiveProjectsOnThreePagesAndZeroOnTheLastReturnsNone) {
  openselection(25);
  expectpage(1, 10, moreprompt);
  term.type("0\r");
  // Pages one and two end in the same prompt, so the name in row 7 is what shows that the page has
  // changed.
  ASSERT_TRUE(term.waitrow(7, "Project 11"));
  term.waitquiet();
  expectpage(11, 10, moreprompt);
  term.type("0\r");
  ASSERT_TRUE(term.waitrow(7, "Project 21"));
  term.waitquiet();
  expectpage(21, 5, lastprompt);
  // The last page holds 25 - 20 = 5 projects, so 6 points at its first blank line and is refused.
  term.type("6\r");
  ASSERT_TRUE(term.waitquiet());
  EXPECT_EQ(numberfield(), "     6");
  expectpage(21, 5, lastprompt);
  term.type("0\r");
  ASSERT_TRUE(atmainmenu()) << term.screen();
}

TEST_F(Selection, ThirdPageChoiceOpensThatProject) {
  openselection(25);
  term.type("0\r");
  ASSERT_TRUE(term.waitrow(7, "Project 11"));
  term.waitquiet();
  term.type("0\r");
  ASSERT_TRUE(term.waitrow(7, "Project 21"));
  term.waitquiet();
  // Two pages of ten come before, so 3 here is project 10 + 10 + 3 = 23.
  term.type("3\r");
  ASSERT_TRUE(term.waitrow(9, "Project:  Project 23")) << term.screen();
}

TEST_F(Selection, EscReturnsNone) {
  openselection(3);
  // Esc acts at once, without the Enter a number needs.
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu()) << term.screen();
}

// Counts against the day of start-up, 26/12/22; each row ends its counts
// under the headings' last letters.
TEST_F(Selection, CountsTotalOpenAndDue) {
  usefixture("counts.dat");
  startatmenu();
  term.type("2");
  ASSERT_TRUE(term.waitrow(3, "Select a Project"));
  term.waitquiet();
  struct Counts {
    int row;
    const char* name;
    const char* counts;  // columns 49 to 68
  };
  // The 20 characters are right-aligned fields of 6, 7 and 7, so the counts end at columns 54, 61
  // and 68, where Total, Open and Due end.
  const Counts rows[] = {
      {7, "Five tasks", "     5      3      1"},     // two finished, one due yesterday
      {8, "Edge counts", "     4      3      2"},    // start today, original due today; current wins
      {9, "Overdue cases", "     2      2      1"},  // start passed; started without due
  };
  for (const Counts& row : rows) {
    EXPECT_EQ(textat(term, row.row, 8, std::string(row.name).size()), row.name) << term.screen();
    EXPECT_EQ(textat(term, row.row, 49, 20), row.counts) << row.name << "\n" << term.screen();
  }
}

// Two-digit years 80-99 are the last century: before today, not after it.
TEST_F(Selection, DueCountsInDateOrderAcrossTheCentury) {
  // The dates stand for 1999, 2000 and 2027, so two of the three are due by 26/12/22. Compared as
  // plain text, 99 would sort after 26 and the due count would be 1. No task has a finish date, so
  // all three are open.
  writedata(
      "hCentury\n"
      "d                99/12/30                00\n"
      "d                00/01/05                00\n"
      "d                27/01/01                00\n");
  startatmenu();
  term.type("2");
  ASSERT_TRUE(term.waitrow(7, "Century"));
  term.waitquiet();
  EXPECT_EQ(textat(term, 7, 49, 20), "     3      3      2") << term.screen();
}

class Deletion : public PlannerTest {
 protected:
  // Goes from the main menu to the delete question and leaves it unanswered; the caller types the
  // answer.
  void deletenumber(const char* number, const char* name) {
    term.type("4");
    ASSERT_TRUE(term.waitrow(3, "Select a Project"));
    ASSERT_TRUE(term.waitcursor(23, 62));
    term.type(number);
    term.type("\r");
    ASSERT_TRUE(term.waitrow(1, "Are you sure you want to delete")) << term.screen();
    term.waitquiet();
    const std::string length(name);
    EXPECT_EQ(textat(term, 1, 1, 31), "Are you sure you want to delete");
    EXPECT_EQ(textat(term, 1, 33, length.size()), name);
    // The name starts at column 33 and two columns separate it from the flag: Alpha fills 33 to
    // 37, and its N stands at 40.
    const int flagcolumn = 35 + int(length.size());
    EXPECT_EQ(term.cell(1, flagcolumn), U'N') << term.screen();
    EXPECT_EQ(term.cursor(), std::make_pair(1, flagcolumn));
  }
};

TEST_F(Deletion, FirstProjectGoesAndTheSecondBecomesFirst) {
  usefixture("three.dat");
  startatmenu();
  deletenumber("1", "Alpha");
  term.type("y");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  term.type("2");
  ASSERT_TRUE(term.waitrow(7, "Beta")) << term.screen();
  EXPECT_TRUE(term.waitrow(8, "Gamma"));
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu());
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
  // The task and wait lines of the deleted project go with its heading, and the other projects
  // keep their bytes.
  EXPECT_EQ(data(),
            "hBeta\nd                27/01/11                00\ntSecond task\nw\n"
            "hGamma\nd                27/01/12                00\ntThird task\nw\n");
}

TEST_F(Deletion, LastProjectGoesAndItsPredecessorBecomesLast) {
  usefixture("three.dat");
  startatmenu();
  deletenumber("3", "Gamma");
  term.type("Y");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
  EXPECT_EQ(data(),
            "hAlpha\nd                27/01/10                00\ntFirst task\nw\n"
            "hBeta\nd                27/01/11                00\ntSecond task\nw\n");
}

TEST_F(Deletion, NoOrEscAtTheQuestionChangesNothing) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu();
  // Enter alone accepts the N already in the flag, so it counts as a no.
  for (const char* answer : {"n", "\x1b", "\r"}) {
    deletenumber("2", "Beta");
    term.type(answer);
    ASSERT_TRUE(atmainmenu()) << term.screen();
  }
  term.type("2");
  ASSERT_TRUE(term.waitrow(9, "Gamma")) << term.screen();
  EXPECT_TRUE(term.waitrow(8, "Beta"));
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu());
  // Nothing changed: quitting asks no question.
  term.type("\x1b");
  // Exit code 1 is leaving without saving; exit and update, key 7, gives 0.
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(written().find("Are you sure you want to quit?"), std::string::npos);
  EXPECT_EQ(data(), before);
}

using AddProject = PlannerTest;

TEST_F(AddProject, NewProjectComesFirstOpensItsMenuAndIsSavedFirst) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu();
  term.type("3");
  ASSERT_TRUE(term.waitcursor(10, 37));
  term.waitquiet();
  EXPECT_EQ(textat(term, 6, 26, 15), "DUEBOOK PROGRAM");
  EXPECT_EQ(textat(term, 8, 25, 17), "Add a New Project");
  EXPECT_EQ(textat(term, 10, 16, 18), "Enter the project:");
  EXPECT_EQ(textat(term, 10, 37, 37), std::string(37, ' '));
  // The empty field can be seen only by its background, so its ends are found by comparing
  // colours: 73 matches 37, and 74 differs.
  EXPECT_EQ(term.bg(10, 37), term.bg(10, 73)) << "the field spans columns 37 to 73";
  EXPECT_NE(term.bg(10, 73), term.bg(10, 74));

  term.type("Garden\r");
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  term.waitquiet();
  // "Project:  Garden" (16 characters) is centred: column 32.
  EXPECT_EQ(textat(term, 9, 32, 16), "Project:  Garden") << term.screen();
  term.type("0");
  ASSERT_TRUE(atmainmenu());
  term.type("2");
  ASSERT_TRUE(term.waitrow(7, "Garden")) << term.screen();
  EXPECT_TRUE(term.waitrow(8, "Alpha"));
  EXPECT_EQ(textat(term, 7, 49, 20), "     0      0      0");
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu());
  term.type("e");
  EXPECT_EQ(term.waitexit(), 0);
  // A project without tasks is saved as its heading line alone, in front of the old bytes.
  EXPECT_EQ(data(), "hGarden\n" + before);
}

TEST_F(AddProject, EmptyNameOrEscAddsNothing) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu();
  // A name that begins with a blank counts as empty, and Esc drops what was typed before it.
  for (const char* entry : {"\r", " Leading blank\r", "Typed then Esc\x1b"}) {
    term.type("3");
    ASSERT_TRUE(term.waitcursor(10, 37));
    term.waitquiet();
    term.type(entry);
    ASSERT_TRUE(atmainmenu()) << entry << "\n" << term.screen();
  }
  // A project that is added opens its own menu, so that title in the output would betray an
  // addition.
  EXPECT_EQ(written().find("Process a Project"), std::string::npos);
  term.type("2");
  ASSERT_TRUE(term.waitrow(7, "Alpha")) << term.screen();
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu());
  term.type("q");
  EXPECT_EQ(term.waitexit(), 1) << "changed was set";
  EXPECT_EQ(written().find("Are you sure you want to quit?"), std::string::npos);
  EXPECT_EQ(data(), before);
}

}  // namespace
}  // namespace plannertest
