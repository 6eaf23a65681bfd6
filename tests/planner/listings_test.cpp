// The listing menu, the task card, and the project menu with its browses.
#include <string>
#include <thread>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

// One expected text and the cell where it starts. Rows and columns count from 1, as row(1) for the
// top line and the column 1 texts of the task card show.
struct Placed {
  int row;
  int column;
  const char* text;
};

// Reads as many cells as the expected text is long, so whatever follows the text on its row goes
// unchecked. EXPECT rather than ASSERT lets one run report every misplaced text, each with its row
// and the whole screen.
void expecttexts(TermHarness& term, std::initializer_list<Placed> texts) {
  for (const Placed& text : texts)
    EXPECT_EQ(textat(term, text.row, text.column, std::string(text.text).size()), text.text)
        << "row " << text.row << "\n" << term.screen();
}

constexpr const char* nomoretasks = "No more tasks.  Press any key to return to menu.";

// Drives the program through its terminal: type a key, wait for a text that shows the new screen
// has come, wait for the output to settle, then read cells. The listing tests use the helpers from
// the main menu; HiddenKeys and ProjectMenu derive from this fixture to reuse them.
class Listing : public PlannerTest {
 protected:
  // Must be called with the main menu on screen, since "1" means something else elsewhere. The
  // prompt fills columns 17 to 54 and the answer is taken at column 58, so the cursor wait comes
  // after the prompt wait and shows that the menu is ready for a key.
  void openlistmenu() {
    term.type("1");
    ASSERT_TRUE(term.waitrow(18, "Enter the number of your choice (0-4):")) << term.screen();
    ASSERT_TRUE(term.waitcursor(18, 58));
    term.waitquiet();
  }
  // Goes through the cards, each answered with a blank, and checks the
  // project and the description of each; stops at the closing message.
  void expectcards(const std::vector<std::pair<const char*, const char*>>& cards, const char* closing) {
    for (const auto& [project, description] : cards) {
      // The description tells one card from the next, because neighbouring cards often share a
      // project. Two cards in a row with the same description could not be told apart here.
      ASSERT_TRUE(term.waitrow(17, description)) << description << "\n" << term.screen();
      ASSERT_TRUE(term.waitrow(22, "Press any key for next task."));
      // The waits above return as soon as their text is there; the other fields are compared after
      // the output has settled, so that a half-drawn card is not read.
      term.waitquiet();
      EXPECT_EQ(textat(term, 10, 12, std::string(project).size()), project) << term.screen();
      EXPECT_EQ(textat(term, 17, 22, std::string(description).size()), description);
      term.type(" ");
    }
    // The closing message takes the row of the "next task" prompt. It is left unanswered, so the
    // caller decides which key to send and checks where that key leads.
    ASSERT_TRUE(term.waitrow(22, closing)) << term.screen();
    term.waitquiet();
    EXPECT_EQ(textat(term, 22, 1, std::string(closing).size()), closing);
  }
  // Counts the card prompts in everything written since the program started, not on the present
  // screen, so cards already replaced still count. A test that has shown cards before must compare
  // with an earlier count.
  int cardsshown() {
    const std::string out = written();
    int count = 0;
    for (std::size_t at = out.find("Press any key for next task."); at != std::string::npos;
         at = out.find("Press any key for next task.", at + 1))
      ++count;
    return count;
  }
};

TEST_F(Listing, MenuDrawsEveryTextAtItsPlace) {
  usefixture("counts.dat");
  startatmenu();
  openlistmenu();
  expecttexts(term, {{6, 26, "DUEBOOK PROGRAM"},
                     {8, 22, "List Unfinished tasks"},
                     {10, 17, "Do you want to..."},
                     {12, 21, "1 - list tasks for One project"},
                     {13, 21, "2 - list all Unfinished tasks"},
                     {14, 21, "3 - List all overdue tasks"},
                     {15, 21, "4 - list Due dates"},
                     {16, 21, "0 - Return to main menu"},
                     {18, 17, "Enter the number of your choice (0-4):"}});
}

TEST_F(Listing, AllUnfinishedInListOrderOnCards) {
  usefixture("counts.dat");
  startatmenu();
  openlistmenu();
  term.type("u");
  // "Five tasks" holds five tasks, but its "Finished one" and "Finished two" are missing here,
  // which leaves three cards. ProjectMenu's browse of all tasks shows those two as well.
  expectcards({{"Five tasks", "Started no due"},
               {"Five tasks", "Due yesterday"},
               {"Five tasks", "Starts tomorrow"},
               {"Edge counts", "Starts today"},
               {"Edge counts", "Only orig today"},
               {"Edge counts", "Current wins"},
               {"Overdue cases", "Started early"},
               {"Overdue cases", "Start passed"}},
              nomoretasks);
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << "the listing menu is not shown again\n" << term.screen();
}

// The whole card, on the one task that has every field.
TEST_F(Listing, CardShowsEveryFieldUnderItsLabel) {
  usefixture("counts.dat");
  startatmenu();
  openlistmenu();
  term.type("2");
  ASSERT_TRUE(term.waitrow(17, "Started no due"));
  // The first card has to be answered to get to the second, the one with the fields to check.
  term.type(" ");
  ASSERT_TRUE(term.waitrow(17, "Due yesterday"));
  term.waitquiet();
  // The fixed day is 26/12/22, so the current due date 26/12/21 is yesterday. A date that is not
  // set must leave eight blanks, the width of yy/mm/dd; the split literals keep those eight apart
  // from the padding of the label.
  expecttexts(term, {{6, 26, "DUEBOOK PROGRAM"},
                     {8, 28, "List all unfinished tasks"},
                     {10, 1, "PROJECT:   Five tasks"},
                     {12, 2, "Scheduled start:    26/12/01"},
                     {13, 2, "Date started:       " "        "},
                     {14, 2, "Date ended:         " "        "},
                     {15, 2, "Original date due:  26/12/20"},
                     {16, 2, "Current date due:   26/12/21"},
                     {17, 2, "Description:        Due yesterday"},
                     {18, 2, "Waiting for:        Bob"},
                     {19, 2, "Milestone?          Y"},
                     {20, 2, "Critical path?      N"},
                     {22, 1, "Press any key for next task."}});
  // The text check starts at column 28 and would miss a longer heading that began further left. A
  // heading of n characters starts at column 40 - n/2 with the half rounded down: 25 characters
  // give 40 - 12 = 28.
  EXPECT_EQ(term.cell(8, 27), U' ');
}

TEST_F(Listing, OverdueAgainstTodayAndEscOnACardReturnsAtOnce) {
  usefixture("counts.dat");
  startatmenu();
  openlistmenu();
  term.type("3");
  ASSERT_TRUE(term.waitrow(17, "Due yesterday")) << term.screen();
  term.waitquiet();
  // "List of Overdue tasks" has 21 characters: column 30.
  EXPECT_EQ(textat(term, 8, 30, 21), "List of Overdue tasks");
  // The first card is answered by hand because its heading had to be read while the card was up;
  // expectcards takes the remaining three.
  term.type(" ");
  expectcards({{"Edge counts", "Starts today"}, {"Edge counts", "Only orig today"}, {"Overdue cases", "Start passed"}},
              nomoretasks);
  term.type(" ");
  ASSERT_TRUE(atmainmenu());

  openlistmenu();
  term.type("L");
  ASSERT_TRUE(term.waitrow(17, "Due yesterday"));
  term.waitquiet();
  // Four cards from the first listing and one from this one make five. Esc must leave the count at
  // five, where another key would bring up the next card.
  const int before = cardsshown();
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  EXPECT_EQ(cardsshown(), before);
  // The first listing wrote the closing message once, so its first and last positions in the
  // output coincide. A second message after Esc would move the last one.
  EXPECT_EQ(written().rfind(nomoretasks), written().find(nomoretasks)) << "a closing message after Esc";
}

// Started a second before midnight: the overdue listing takes the day of
// the call, the counts and the due-date list keep the day of start-up.
TEST_F(Listing, OverdueFollowsTheClockPastMidnight) {
  usefixture("counts.dat");
  start({}, "2026-12-22 23:59:58");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  // The clock starts two seconds before midnight and keeps running, so 2.5 seconds of sleep after
  // the menu has appeared put it into 26/12/23. The menu must be reached first, or start-up itself
  // could fall on the new day.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  openlistmenu();
  term.type("3");
  // "Starts tomorrow" is the card that the same listing leaves out on 26/12/22; its presence shows
  // that the day was read again for this call.
  expectcards({{"Five tasks", "Due yesterday"},
               {"Five tasks", "Starts tomorrow"},
               {"Edge counts", "Starts today"},
               {"Edge counts", "Only orig today"},
               {"Overdue cases", "Start passed"}},
              nomoretasks);
  term.type(" ");
  ASSERT_TRUE(atmainmenu());
  openlistmenu();
  term.type("4");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  term.waitquiet();
  // By the new day this task would be a day late. "DUE TODAY" shows that the due-date list still
  // reckons from 26/12/22.
  EXPECT_NE(term.screen().find("Only orig today end   is DUE TODAY"), std::string::npos) << term.screen();
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  term.type("2");
  ASSERT_TRUE(term.waitrow(7, "Five tasks"));
  term.waitquiet();
  // Five tasks, three of them open, and one overdue by the day of start-up. The overdue listing
  // above has just shown two cards for this project, so a count that followed the clock would read
  // 2.
  EXPECT_EQ(textat(term, 7, 49, 20), "     5      3      1") << term.screen();
}

TEST_F(Listing, NoOpenTaskSaysSoOverTheListingMenu) {
  usefixture("finished.dat");
  startatmenu();
  for (const char* key : {"2", "3"}) {
    openlistmenu();
    term.type(key);
    ASSERT_TRUE(term.waitrow(22, "No tasks found.  Press any key to return to menu.")) << term.screen();
    term.waitquiet();
    // The message is written over the listing menu without clearing it, so the menu's heading must
    // still stand on row 8.
    EXPECT_EQ(textat(term, 8, 22, 21), "List Unfinished tasks");
    term.type(" ");
    ASSERT_TRUE(atmainmenu());
  }
  EXPECT_EQ(cardsshown(), 0);
}

TEST_F(Listing, OneProjectsOpenTasks) {
  usefixture("counts.dat");
  startatmenu();
  openlistmenu();
  term.type("o");
  ASSERT_TRUE(term.waitrow(3, "Select a Project"));
  ASSERT_TRUE(term.waitcursor(23, 62));
  // The selection takes a number ended by Enter, unlike the menus, which act on a single key.
  term.type("1\r");
  ASSERT_TRUE(term.waitrow(17, "Started no due"));
  term.waitquiet();
  // "Unfinished tasks for Five tasks": 31 characters, column 25.
  EXPECT_EQ(textat(term, 8, 25, 31), "Unfinished tasks for Five tasks") << term.screen();
  term.type(" ");
  expectcards({{"Five tasks", "Due yesterday"}, {"Five tasks", "Starts tomorrow"}}, nomoretasks);
}

TEST_F(Listing, OneProjectWithoutOpenTasksLeavesTheSelectionOnScreen) {
  usefixture("finished.dat");
  startatmenu();
  openlistmenu();
  term.type("1");
  ASSERT_TRUE(term.waitcursor(23, 62));
  term.type("1\r");
  ASSERT_TRUE(term.waitrow(22, nomoretasks)) << term.screen();
  term.waitquiet();
  // With no card to draw, the selection screen is not cleared and the closing message goes on row
  // 22 below its heading. The message is the one that ends a run of cards, not the "No tasks
  // found." of the listings over all projects.
  EXPECT_EQ(textat(term, 3, 25, 16), "Select a Project");
}

TEST_F(Listing, DueDatesOnAClearedScreenThenAKey) {
  usefixture("overdue.dat");
  startatmenu();
  openlistmenu();
  term.type("d");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  term.waitquiet();
  // The list starts with an empty line after the clear, so row 1 is blank and the first project
  // stands on row 2.
  EXPECT_EQ(term.row(1), std::string(80, ' '));
  EXPECT_EQ(textat(term, 2, 1, 19), "Project:  Attention");
  EXPECT_EQ(textat(term, 3, 1, 38), "   Task:  Orig passed end   is OVERDUE");
  term.type(" ");
  ASSERT_TRUE(atmainmenu());
}

// The listing and the project menu answer to keys they do not show.
struct HiddenKey {
  const char* open;  // keys that reach the menu from the main menu
  const char* key;
  int exitcode;      // -1: the command returns to the main menu
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HiddenKey. The key is printed as a number because Esc has no visible form: Esc in the listing
// menu reads "menu 1 key 27".
void PrintTo(const HiddenKey& hidden, std::ostream* out) { *out << "menu " << hidden.open[0] << " key " << int(hidden.key[0]); }

class HiddenKeys : public Listing, public ::testing::WithParamInterface<HiddenKey> {};

TEST_P(HiddenKeys, ActAsTheMainMenusFileCommands) {
  const HiddenKey& hidden = GetParam();
  usefixture("three.dat");
  startatmenu();
  term.type(hidden.open);
  // The first key typed tells the menus apart: "1" opens the listing menu with its prompt on row
  // 18, while "21\r" selects project 1 and opens the project menu with its prompt on row 20.
  ASSERT_TRUE(term.waitcursor(hidden.open[0] == '1' ? 18 : 20, 58)) << term.screen();
  term.waitquiet();
  term.type(hidden.key);
  if (hidden.exitcode >= 0) {
    EXPECT_EQ(term.waitexit(), hidden.exitcode) << term.screen();
  } else if (std::string(hidden.key) == "w" || std::string(hidden.key) == "W") {
    ASSERT_TRUE(term.waitrow(1, "No updates were done ")) << term.screen();
    ASSERT_TRUE(term.waitfor("Press any key to continue"));
    term.waitquiet();
    term.type(" ");
    // After the write and its key wait the two menus part ways: the listing menu gives way to the
    // main menu, the project menu is drawn again.
    if (hidden.open[0] == '1') {
      EXPECT_TRUE(atmainmenu()) << term.screen();
    } else {
      EXPECT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
    }
  } else {
    EXPECT_TRUE(atmainmenu()) << term.screen();
  }
}

INSTANTIATE_TEST_SUITE_P(
    ListAndProjectMenus, HiddenKeys,
    ::testing::Values(HiddenKey{"1", "q", 1}, HiddenKey{"1", "Q", 1}, HiddenKey{"1", "e", 0}, HiddenKey{"1", "E", 0},
                      HiddenKey{"1", "w", -1}, HiddenKey{"1", "0", -1}, HiddenKey{"1", "r", -1},
                      HiddenKey{"1", "R", -1}, HiddenKey{"1", "\x1b", -1}, HiddenKey{"21\r", "q", 1},
                      HiddenKey{"21\r", "e", 0}, HiddenKey{"21\r", "W", -1}, HiddenKey{"21\r", "0", -1},
                      HiddenKey{"21\r", "r", -1}, HiddenKey{"21\r", "\x1b", -1}),
    [](const ::testing::TestParamInfo<HiddenKey>& info) {
      const char key = info.param.key[0];
      // Both menus are tried with some of the same keys, and GoogleTest requires distinct names
      // within a suite, so the menu comes first in the name.
      const std::string menu = info.param.open[0] == '1' ? "listmenu_" : "projectmenu_";
      if (key == 27) return menu + "esc";
      // In ASCII the digits come before the capitals and the capitals before the small letters, so
      // testing from the top down sorts out the three. 'q' in the listing menu gives
      // "listmenu_small_q".
      return menu + (key >= 'a' ? "small_" : key >= 'A' ? "capital_" : "digit_") + key;
    });

class ProjectMenu : public Listing {
 protected:
  // Starts from the main menu. The main menu's prompt also stands on row 20 with the cursor at
  // column 58, so the "(0-5):" in the text is what shows that the project menu has come.
  void openproject(const char* number) {
    term.type("2");
    ASSERT_TRUE(term.waitcursor(23, 62));
    term.type(number);
    term.type("\r");
    ASSERT_TRUE(term.waitrow(20, "Enter the number of your choice (0-5):")) << term.screen();
    ASSERT_TRUE(term.waitcursor(20, 58));
    term.waitquiet();
  }
};

TEST_F(ProjectMenu, DrawsEveryTextWithTheHeadingCentred) {
  usefixture("counts.dat");
  startatmenu();
  openproject("1");
  expecttexts(term, {{6, 26, "DUEBOOK PROGRAM"},
                     {8, 25, "Process a Project"},
                     {9, 30, "Project:  Five tasks"},
                     {11, 17, "Do you want to..."},
                     {13, 21, "1 - list unfinished Tasks"},
                     {14, 21, "2 - List all tasks"},
                     {15, 21, "3 - Add a new task"},
                     {16, 21, "4 - Update a task"},
                     {17, 21, "5 - Print the current project"},
                     {18, 21, "0 - Return to main menu"},
                     {20, 17, "Enter the number of your choice (0-5):"}});
}

TEST_F(ProjectMenu, LongestNameStartsTheHeadingAtColumn16) {
  const std::string name(39, 'N');
  writedata("h" + name + "\n");
  startatmenu();
  openproject("1");
  // Ten characters of "Project:  " and 39 of the name make 49, and 40 - 24 = 16. The heading then
  // fills columns 16 to 64; the blank at column 15 shows that it starts no earlier.
  EXPECT_EQ(textat(term, 9, 16, 49), "Project:  " + name) << term.screen();
  EXPECT_EQ(term.cell(9, 15), U' ');
}

TEST_F(ProjectMenu, BrowsesOpenAndAllTasks) {
  usefixture("counts.dat");
  startatmenu();
  openproject("1");
  term.type("T");
  ASSERT_TRUE(term.waitrow(17, "Started no due"));
  term.waitquiet();
  EXPECT_EQ(textat(term, 8, 28, 25), "Open tasks for Five tasks") << term.screen();
  term.type(" ");
  expectcards({{"Five tasks", "Due yesterday"}, {"Five tasks", "Starts tomorrow"}},
              "No (more) tasks found.  Press any key to return to menu.");
  term.type(" ");
  // A browse returns to the project menu, not to the main menu as the listings do, so the second
  // browse can start without selecting the project again.
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  term.waitquiet();

  term.type("l");
  ASSERT_TRUE(term.waitrow(17, "Started no due"));
  term.waitquiet();
  EXPECT_EQ(textat(term, 8, 28, 24), "All tasks for Five tasks") << term.screen();
  term.type(" ");
  // The finished tasks stand between the open ones, in the project's own order. The closing
  // message says "items" here and "tasks" after the browse of open tasks.
  expectcards({{"Five tasks", "Finished one"},
               {"Five tasks", "Finished two"},
               {"Five tasks", "Due yesterday"},
               {"Five tasks", "Starts tomorrow"}},
              "No (more) items found.  Press any key to return to menu.");
}

TEST_F(ProjectMenu, EscOnACardEndsTheBrowseWithoutAMessage) {
  usefixture("counts.dat");
  startatmenu();
  openproject("1");
  term.type("2");
  ASSERT_TRUE(term.waitrow(17, "Started no due"));
  term.waitquiet();
  term.type("\x1b");
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  EXPECT_EQ(written().find("No (more) items found."), std::string::npos);
  EXPECT_EQ(cardsshown(), 1);
}

TEST_F(ProjectMenu, ProjectWithoutTasksShowsOnlyTheClosingMessage) {
  writedata("hEmpty\n");
  startatmenu();
  openproject("1");
  for (const char* key : {"1", "2"}) {
    term.type(key);
    // The two browses end with different messages; this is the part they share, so one check
    // serves both keys.
    ASSERT_TRUE(term.waitrow(22, "No (more) ")) << term.screen();
    term.waitquiet();
    // The project menu must be gone and no part of a card drawn: everything above the message row
    // is blank.
    for (int row = 1; row <= 21; ++row) EXPECT_EQ(term.row(row), std::string(80, ' ')) << term.screen();
    term.type(" ");
    ASSERT_TRUE(term.waitrow(8, "Process a Project"));
    term.waitquiet();
  }
  EXPECT_EQ(cardsshown(), 0);
}

TEST_F(ProjectMenu, QuitAfterAChangeAnsweredNoDrawsTheProjectMenuAgain) {
  usefixture("three.dat");
  startatmenu();
  term.type("3");
  ASSERT_TRUE(term.waitcursor(10, 37));
  term.type("Fresh\r");
  // Adding a project leads straight into its project menu, with an unsaved change in memory. That
  // change is what makes the quit below ask first.
  ASSERT_TRUE(term.waitcursor(20, 58)) << term.screen();
  term.waitquiet();
  term.type("q");
  ASSERT_TRUE(term.waitrow(12, "Are you sure you want to quit?")) << term.screen();
  term.waitquiet();
  term.type("n");
  // The new project is still the current one after "n", so the refusal goes back to where the quit
  // was given and not to the main menu.
  ASSERT_TRUE(term.waitrow(9, "Project:  Fresh")) << term.screen();
  term.waitquiet();
  term.type("r");
  ASSERT_TRUE(atmainmenu());
}

}  // namespace
}  // namespace plannertest
