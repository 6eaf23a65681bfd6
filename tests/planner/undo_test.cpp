// Undo (Z at the three menus) and Move (M at a project's menu), as a user
// sees them, and what the saves after them leave on disk.
#include <ostream>
#include <string>
#include <vector>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

// Two tasks of equal key in Alpha, so that a task put back anywhere but
// its exact place shows in the file.
const std::string twoprojects =
    "hAlpha\n"
    "d                27/01/10                00\ntFirst task\nw\n"
    "d                27/01/10                00\ntSecond task\nw\n"
    "d                27/01/20                00\ntThird task\nw\n"
    "hBeta\n"
    "d                27/02/01                00\ntBeta task\nw\n";

constexpr const char* CTRLQ = "\x11";  // ends a form wherever the cursor is

// One key press (or a few) and the text that shows the program has taken
// them; a row of 0 waits for the text anywhere.
struct Step {
  std::string keys;
  int row;
  const char* shows;
};

const Step openalpha[] = {{"2", 23, "0 for none -->"}, {"1\r", 8, "Process a Project"}};
const Step backtomain = {"0", 8, "Main Menu"};

class Undo : public PlannerTest {
 protected:
  void SetUp() override {
    writedata(twoprojects);
    startatmenu();
  }
  void run(const Step& step) {
    term.type(step.keys);
    if (step.row == 0)
      ASSERT_TRUE(term.waitfor(step.shows)) << step.keys << "\n" << term.screen();
    else
      ASSERT_TRUE(term.waitrow(step.row, step.shows)) << step.keys << "\n" << term.screen();
    term.waitquiet();
  }
  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      run(step);
      if (HasFatalFailure()) return;
    }
  }
  // Row 24 without its trailing blanks.
  std::string note() {
    std::string row = term.row(24);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
  // Z at the menu on the screen: the note it leaves on row 24, the menu
  // drawn again around it (its title on titlerow).
  std::string undo(int titlerow, const char* title, const char* key = "z") {
    const int drawn = clears();
    term.type(key);
    EXPECT_TRUE(term.waitrow(titlerow, title)) << term.screen();
    for (int tries = 0; clears() == drawn && tries < 100; ++tries) term.waitquiet(50);
    EXPECT_GT(clears(), drawn) << "the menu was not drawn again";
    EXPECT_TRUE(term.waitquiet());
    return note();
  }
  std::string undoatmain(const char* key = "z") { return undo(8, "Main Menu", key); }
  // "5" at the main menu, and back to it; what the save wrote.
  std::string save() {
    run({"5", 0, "Press any key to continue"});
    run({" ", 8, "Main Menu"});
    return data();
  }
};

// The steps that make one change from the main menu and come back to it.
std::vector<Step> inalpha(std::vector<Step> steps) {
  std::vector<Step> all(std::begin(openalpha), std::end(openalpha));
  all.insert(all.end(), steps.begin(), steps.end());
  all.push_back(backtomain);
  return all;
}

struct ChangeCase {
  const char* name;
  std::vector<Step> steps;
  const char* undone;   // row 24 after Z
  std::string changed;  // the file saved after the change
};

const ChangeCase changecases[] = {
    {"added_task",
     inalpha({{"3", 8, "Add a new task"}, {std::string("\r\r\r\r\rNew task") + CTRLQ, 8, "Process a Project"}}),
     "Undone: added task New task in Alpha",
     "hAlpha\n"
     "d                                        00\ntNew task\n"
     "d                27/01/10                00\ntFirst task\nw\n"
     "d                27/01/10                00\ntSecond task\nw\n"
     "d                27/01/20                00\ntThird task\nw\n"
     "hBeta\n"
     "d                27/02/01                00\ntBeta task\nw\n"},
    // A new date and description: the task moves behind Third task.
    {"changed_task",
     inalpha({{"4", 3, "Select a task"},
              {"2\r", 8, "Update a task"},
              {std::string("\r\r\r\r27/03/01\r") + "Renamed task" + std::string(47, ' ') + CTRLQ, 8,
               "Process a Project"}}),
     "Undone: changed task Second task in Alpha",
     "hAlpha\n"
     "d                27/01/10                00\ntFirst task\nw\n"
     "d                27/01/20                00\ntThird task\nw\n"
     "d                27/03/01                00\ntRenamed task\n"
     "hBeta\n"
     "d                27/02/01                00\ntBeta task\nw\n"},
    // The first of two tasks of equal key: it comes back before the other.
    {"deleted_task",
     inalpha({{"4", 3, "Select a task"}, {"1\r", 8, "Update a task"}, {"\r\r\r\r\r\r\r\r\ry", 8, "Process a Project"}}),
     "Undone: deleted task First task in Alpha",
     "hAlpha\n"
     "d                27/01/10                00\ntSecond task\nw\n"
     "d                27/01/20                00\ntThird task\nw\n"
     "hBeta\n"
     "d                27/02/01                00\ntBeta task\nw\n"},
    // Joins Beta by its date, before Beta's own task.
    {"moved_task",
     inalpha({{"m", 3, "Select a task"}, {"2\r", 3, "Select a Project"}, {"1\r", 8, "Process a Project"}}),
     "Undone: moved task Second task from Alpha to Beta",
     "hAlpha\n"
     "d                27/01/10                00\ntFirst task\nw\n"
     "d                27/01/20                00\ntThird task\nw\n"
     "hBeta\n"
     "d                27/01/10                00\ntSecond task\nw\n"
     "d                27/02/01                00\ntBeta task\nw\n"},
    {"added_project",
     {{"3", 8, "Add a New Project"}, {"Gamma\r", 8, "Process a Project"}, backtomain},
     "Undone: added project Gamma",
     "hGamma\n" + twoprojects},
    // The first project: it comes back first, with its tasks.
    {"deleted_project",
     {{"4", 23, "0 for none -->"}, {"1\r", 1, "Are you sure you want to delete"}, {"y", 8, "Main Menu"}},
     "Undone: deleted project Alpha",
     "hBeta\n"
     "d                27/02/01                00\ntBeta task\nw\n"},
};

void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

class UndoChange : public Undo, public ::testing::WithParamInterface<ChangeCase> {};

// Each change, saved, undone and saved again: the file is the one loaded.
TEST_P(UndoChange, SavedThenUndoneThenSavedLeavesTheFileAsLoaded) {
  const ChangeCase& change = GetParam();
  run(change.steps);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(save(), change.changed) << "the change was not made";
  EXPECT_EQ(undoatmain(), change.undone) << term.screen();
  EXPECT_EQ(save(), twoprojects) << "the save after the undo";
  EXPECT_EQ(undoatmain(), "Nothing to undo");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, UndoChange, ::testing::ValuesIn(changecases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(Undo, NothingToUndoAtTheStart) {
  EXPECT_EQ(undoatmain(), "Nothing to undo");
  EXPECT_EQ(undoatmain("Z"), "Nothing to undo");
  term.type("6");
  EXPECT_EQ(term.waitexit(), 1) << "nothing was changed: no question";
}

// Four changes that build on each other, undone last first: the task moved
// into Beta, Beta deleted with it, a project added and a task added to it.
TEST_F(Undo, SeveralInARowGoBackToTheDataAsLoaded) {
  run(inalpha({{"m", 3, "Select a task"}, {"1\r", 3, "Select a Project"}, {"1\r", 8, "Process a Project"}}));
  run({{"4", 23, "0 for none -->"}, {"2\r", 1, "Are you sure you want to delete"}, {"y", 8, "Main Menu"}});
  run({{"3", 8, "Add a New Project"},
       {"Gamma\r", 8, "Process a Project"},
       {"3", 8, "Add a new task"},
       {std::string("\r\r\r\r\rGamma task") + CTRLQ, 8, "Process a Project"},
       backtomain});
  ASSERT_FALSE(HasFatalFailure());
  for (const char* undone : {"Undone: added task Gamma task in Gamma", "Undone: added project Gamma",
                             "Undone: deleted project Beta", "Undone: moved task First task from Alpha to Beta",
                             "Nothing to undo"})
    EXPECT_EQ(undoatmain(), undone);
  EXPECT_EQ(save(), twoprojects);
}

struct MenuCase {
  const char* name;
  std::vector<Step> reach;  // from the main menu
  int titlerow;
  const char* title;
  const char* key;
};

const MenuCase menucases[] = {
    {"main_menu", {}, 8, "Main Menu", "z"},
    {"main_menu_capital", {}, 8, "Main Menu", "Z"},
    {"listing_menu", {{"1", 8, "List Unfinished tasks"}}, 8, "List Unfinished tasks", "z"},
    {"listing_menu_capital", {{"1", 8, "List Unfinished tasks"}}, 8, "List Unfinished tasks", "Z"},
    {"project_menu", {openalpha[0], openalpha[1]}, 8, "Process a Project", "z"},
    {"project_menu_capital", {openalpha[0], openalpha[1]}, 8, "Process a Project", "Z"},
};

void PrintTo(const MenuCase& menu, std::ostream* out) { *out << menu.name; }

class UndoAtMenu : public Undo, public ::testing::WithParamInterface<MenuCase> {};

// Z undoes at each menu and returns to it; the next Z finds nothing.
TEST_P(UndoAtMenu, UndoesAndComesBackToTheSameMenu) {
  const MenuCase& menu = GetParam();
  run(inalpha({{"4", 3, "Select a task"}, {"3\r", 8, "Update a task"}, {"\r\r\r\r\r\r\r\r\ry", 8, "Process a Project"}}));
  run(menu.reach);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(undo(menu.titlerow, menu.title, menu.key), "Undone: deleted task Third task in Alpha");
  EXPECT_EQ(undo(menu.titlerow, menu.title, menu.key), "Nothing to undo");
  term.type("e");
  EXPECT_EQ(term.waitexit(), 0);
  EXPECT_EQ(data(), twoprojects);
}

INSTANTIATE_TEST_SUITE_P(EveryMenu, UndoAtMenu, ::testing::ValuesIn(menucases),
                         [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// The note goes with the next key: the menu drawn after it has none, and
// row 24 shows that menu's key line again.
TEST_F(Undo, TheNoteLastsUntilTheNextCommand) {
  EXPECT_EQ(undoatmain(), "Nothing to undo");
  run({"1", 8, "List Unfinished tasks"});
  EXPECT_EQ(note(), "F1 Help  F Find  Z Undo  N Next days");
  run({"0", 8, "Main Menu"});
  EXPECT_EQ(note(), "F1 Help  F Find  Z Undo");
}

// Adding a project is not undone while its menu is open (the menu holds
// the project); once the menu is left, it is.
TEST_F(Undo, AddingTheOpenProjectWaitsUntilItsMenuIsLeft) {
  run({{"3", 8, "Add a New Project"},
       {"Gamma\r", 8, "Process a Project"},
       {"3", 8, "Add a new task"},
       {std::string("\r\r\r\r\rGamma task") + CTRLQ, 8, "Process a Project"}});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(undo(8, "Process a Project"), "Undone: added task Gamma task in Gamma");
  EXPECT_EQ(undo(8, "Process a Project"), "Leave this project's menu to undo adding it");
  EXPECT_EQ(undo(8, "Process a Project"), "Leave this project's menu to undo adding it");
  EXPECT_TRUE(term.waitrow(9, "Project:  Gamma"));
  run(backtomain);
  EXPECT_EQ(undoatmain(), "Undone: added project Gamma");
  EXPECT_EQ(save(), twoprojects);
}

// Another program saves project.dat while the planner runs; the planner's
// save merges it, and what the history would restore was never on disk.
TEST_F(Undo, AMergeAtTheSaveEndsTheHistory) {
  run(inalpha({{"4", 3, "Select a task"}, {"1\r", 8, "Update a task"}, {"\r\r\r\r\r\r\r\r\ry", 8, "Process a Project"}}));
  ASSERT_FALSE(HasFatalFailure());
  writefile(folder / "project.dat.new", twoprojects + "hElsewhere\n");
  fs::rename(folder / "project.dat.new", datafile());
  run({"5", 0, "Press any key to continue"});
  EXPECT_TRUE(term.waitfor("Merged with changes saved elsewhere since the file was read.")) << term.screen();
  run({" ", 8, "Main Menu"});
  const std::string merged =
      "hAlpha\n"
      "d                27/01/10                00\ntSecond task\nw\n"
      "d                27/01/20                00\ntThird task\nw\n"
      "hBeta\n"
      "d                27/02/01                00\ntBeta task\nw\n"
      "hElsewhere\n";
  EXPECT_EQ(data(), merged);
  EXPECT_EQ(undoatmain(), "Nothing to undo");
  run({"5", 0, "No updates were done"});
  run({" ", 8, "Main Menu"});
  EXPECT_EQ(data(), merged);
}

// Ending the run while the history holds a deleted project with its tasks
// and a deleted task: the save writes the data without them, and the end
// frees what the history held without a fault.
TEST_F(Undo, ExitWhileTheHistoryHoldsDeletedRecords) {
  run({{"4", 23, "0 for none -->"}, {"1\r", 1, "Are you sure you want to delete"}, {"y", 8, "Main Menu"}});
  run({{"2", 23, "0 for none -->"},
       {"1\r", 9, "Project:  Beta"},
       {"4", 3, "Select a task"},
       {"1\r", 8, "Update a task"},
       {"\r\r\r\r\r\r\r\r\ry", 8, "Process a Project"},
       backtomain});
  ASSERT_FALSE(HasFatalFailure());
  term.type("e");
  EXPECT_EQ(term.waitexit(), 0);
  EXPECT_EQ(data(), "hBeta\n");
}

// A save that merges nothing keeps the history.
TEST_F(Undo, ASaveOfOurOwnKeepsTheHistory) {
  run({{"3", 8, "Add a New Project"}, {"Gamma\r", 8, "Process a Project"}, backtomain});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(save(), "hGamma\n" + twoprojects);
  EXPECT_EQ(save(), "hGamma\n" + twoprojects) << "nothing changed: nothing written";
  EXPECT_EQ(undoatmain(), "Undone: added project Gamma");
  EXPECT_EQ(save(), twoprojects);
}

// Undo on data of the test's own.
class UndoOwnData : public Undo {
 protected:
  void SetUp() override {}
};

// A description and names as long as the fields hold: the note keeps to
// row 24, the description giving way first; control characters show as
// glyphs.
TEST_F(UndoOwnData, TheNoteKeepsToItsRowAndShowsControlCharactersAsGlyphs) {
  const std::string longname(39, 'P');
  const std::string other(39, 'Q');
  writedata("h" + longname + "\nd                27/01/10                00\nt" + std::string(59, 'd') + "\nw\nh" +
            other + "\nhTab\tbed\nd                27/01/10                00\ntA\x01z\nw\n");
  startatmenu();
  run({{"2", 23, "0 for none -->"},
       {"1\r", 8, "Process a Project"},
       {"m", 3, "Select a task"},
       {"1\r", 3, "Select a Project"},
       {"1\r", 8, "Process a Project"},
       backtomain});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(undoatmain(), ("Undone: moved task  from " + longname + " to " + other).substr(0, 80));
  run({{"2", 23, "0 for none -->"},
       {"3\r", 8, "Process a Project"},
       {"4", 3, "Select a task"},
       {"1\r", 8, "Update a task"},
       {"\r\r\r\r\r\r\r\r\ry", 8, "Process a Project"},
       backtomain});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(undoatmain(), "Undone: deleted task A\u263az in Tab\u25cbbed");
}

// A data folder that syncs with a vdir: the sync at a save may change
// tasks, and then the history ends; a sync that takes nothing keeps it.
struct SyncCase {
  const char* name;
  bool itemadded;      // a to-do added in the folder before the save
  const char* undone;  // row 24 after Z
};

void PrintTo(const SyncCase& sync, std::ostream* out) { *out << sync.name; }

class UndoSync : public Undo, public ::testing::WithParamInterface<SyncCase> {
 protected:
  void SetUp() override {
    fs::create_directories(vdir);
    writedata(twoprojects);
    const DetachedRun run = rundetached({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, "--sync", vdir.string()});
    ASSERT_EQ(run.exitcode, 0) << run.err;
    startatmenu();
  }
  testfiles::ScratchFolder vdirs{"duebook-vdir"};
  const fs::path vdir = vdirs.path() / "tasks";
};

TEST_P(UndoSync, ASaveAtWhichTheSyncTookTasksEndsTheHistory) {
  run(inalpha({{"4", 3, "Select a task"}, {"1\r", 8, "Update a task"}, {"\r\r\r\r\r\r\r\r\ry", 8, "Process a Project"}}));
  ASSERT_FALSE(HasFatalFailure());
  if (GetParam().itemadded)
    writefile(vdir / "phone.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VTODO\r\nUID:phone-1\r\n"
              "SUMMARY:Buy compost\r\nDUE;VALUE=DATE:20270104\r\nCATEGORIES:Beta\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  const std::string saved = save();
  EXPECT_EQ(saved.find("tFirst task"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("tBuy compost") != std::string::npos, GetParam().itemadded) << saved;
  EXPECT_EQ(undoatmain(), GetParam().undone);
}

INSTANTIATE_TEST_SUITE_P(
    TakenOrNot, UndoSync,
    ::testing::Values(SyncCase{"sync_took_a_task", true, "Nothing to undo"},
                      SyncCase{"sync_took_nothing", false, "Undone: deleted task First task in Alpha"}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

class Move : public Undo {};

// The project chooser leaves out the task's own project; the move comes
// back to the menu of the project it was pressed at.
TEST_F(Move, ChoosesAmongTheOtherProjectsAndReturnsToTheMenu) {
  run({{"3", 8, "Add a New Project"}, {"Gamma\r", 8, "Process a Project"}, backtomain});
  run({openalpha[0], {"2\r", 8, "Process a Project"}, {"M", 3, "Select a task"}, {"3\r", 3, "Select a Project"}});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(textat(term, 7, 1, 12), "     1 Gamma");
  EXPECT_EQ(textat(term, 8, 1, 11), "     2 Beta");
  EXPECT_EQ(term.row(9), std::string(80, ' '));
  EXPECT_TRUE(term.waitrow(23, "Enter the number of the project you want or 0 for none -->"));
  run({"2\r", 8, "Process a Project"});
  EXPECT_TRUE(term.waitrow(9, "Project:  Alpha")) << term.screen();
  EXPECT_EQ(undo(8, "Process a Project"), "Undone: moved task Third task from Alpha to Beta");
  EXPECT_EQ(undo(8, "Process a Project"), "Undone: added project Gamma") << "not the project whose menu is open";
  EXPECT_EQ(undo(8, "Process a Project"), "Nothing to undo");
  EXPECT_TRUE(term.waitrow(9, "Project:  Alpha"));
}

// Esc in either chooser moves nothing.
TEST_F(Move, EscInEitherChooserMovesNothing) {
  run(inalpha({{"m", 3, "Select a task"}, {"\x1b", 8, "Process a Project"}}));
  run(inalpha({{"m", 3, "Select a task"}, {"1\r", 3, "Select a Project"}, {"\x1b", 8, "Process a Project"}}));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(undoatmain(), "Nothing to undo");
  term.type("6");
  EXPECT_EQ(term.waitexit(), 1) << "nothing was changed: no question";
}

TEST_F(UndoOwnData, MoveWithNoOtherProjectSaysSo) {
  writedata("hAlone\nd                27/01/10                00\ntOnly task\nw\n");
  startatmenu();
  run(openalpha[0]);
  run({"1\r", 8, "Process a Project"});
  EXPECT_EQ(undo(8, "Process a Project", "m"), "No other project to move a task to");
}

}  // namespace
}  // namespace plannertest
