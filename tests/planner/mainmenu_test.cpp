// The main menu, the file commands and the program's entry.
#include <cctype>
#include <csignal>
#include <string>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

// One expected text with the row and column of its first character, both counted from 1.
struct Placed {
  int row;
  int column;
  const char* text;
};

// The seven commands by their digits. The letters that also give them, tried by MainMenuCommand,
// are the first letters of the texts: L, S, A, D, W, Q and E.
const Placed mainmenutexts[] = {
    {6, 26, "DUEBOOK PROGRAM"},
    {8, 29, "Main Menu"},
    {10, 17, "Do you want to..."},
    {12, 21, "1 - List unfinished tasks"},
    {13, 21, "2 - Select a project"},
    {14, 21, "3 - Add a new project"},
    {15, 21, "4 - Delete a project"},
    {16, 21, "5 - Write file and keep running"},
    {17, 21, "6 - Quit and abandon any updates"},
    {18, 21, "7 - Exit and update project file"},
    {20, 17, "Enter the number of your choice (1-7):"},
};

using MainMenu = PlannerTest;

TEST_F(MainMenu, DrawsEveryTextAtItsPlaceAndWaitsAtColumn58) {
  usefixture("three.dat");
  startatmenu();
  for (const Placed& text : mainmenutexts)
    EXPECT_EQ(textat(term, text.row, text.column, std::string(text.text).size()), text.text)
        << "row " << text.row << "\n" << term.screen();
  // The answer cell shows a question mark until a key is typed, and the cursor stands on it rather
  // than after it.
  EXPECT_EQ(term.cell(20, 58), U'?');
  EXPECT_EQ(term.cursor(), std::make_pair(20, 58));
}

// Each command by its digit, its capital and its small letter: what the
// screen shows next, or how the program ends.
struct CommandCase {
  const char* key;
  int row;                // the row that shows the command's screen, 0 when it ends
  const char* shows;      // its text there
  int exitcode;
};

// GoogleTest prints the parameter of a failed case through this function, which it finds because
// it shares the namespace of CommandCase.
void PrintTo(const CommandCase& command, std::ostream* out) { *out << "key " << command.key; }

class MainMenuCommand : public PlannerTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MainMenuCommand, ReachesItsScreen) {
  const CommandCase& command = GetParam();
  usefixture("three.dat");
  startatmenu();
  term.type(command.key);
  // Row 0 cannot be a screen row, so it marks the commands that end the program. The exit code is
  // compared in that branch alone; the 0 in the other cases is not read.
  if (command.row == 0) {
    EXPECT_EQ(term.waitexit(), command.exitcode) << term.screen();
  } else {
    EXPECT_TRUE(term.waitrow(command.row, command.shows)) << term.screen();
  }
}

// Seven commands with three keys each give 21 cases. Selecting and deleting both open with "Select
// a Project", so the cases for 2 and 4 expect the same text.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, MainMenuCommand,
    ::testing::Values(CommandCase{"1", 8, "List Unfinished tasks", 0}, CommandCase{"L", 8, "List Unfinished tasks", 0},
                      CommandCase{"l", 8, "List Unfinished tasks", 0}, CommandCase{"2", 3, "Select a Project", 0},
                      CommandCase{"S", 3, "Select a Project", 0}, CommandCase{"s", 3, "Select a Project", 0},
                      CommandCase{"3", 8, "Add a New Project", 0}, CommandCase{"A", 8, "Add a New Project", 0},
                      CommandCase{"a", 8, "Add a New Project", 0}, CommandCase{"4", 3, "Select a Project", 0},
                      CommandCase{"D", 3, "Select a Project", 0}, CommandCase{"d", 3, "Select a Project", 0},
                      CommandCase{"5", 1, "No updates were done ", 0}, CommandCase{"W", 1, "No updates were done ", 0},
                      CommandCase{"w", 1, "No updates were done ", 0}, CommandCase{"6", 0, "", 1},
                      CommandCase{"Q", 0, "", 1}, CommandCase{"q", 0, "", 1}, CommandCase{"7", 0, "", 0},
                      CommandCase{"E", 0, "", 0}, CommandCase{"e", 0, "", 0}),
    [](const ::testing::TestParamInfo<CommandCase>& info) {
      const char key = info.param.key[0];
      // The word before the key sets 'L' and 'l' apart by more than their case: "capital_L" and
      // "small_l". Digits sort below capitals and capitals below small letters in ASCII, so the
      // tests run from the top down.
      return std::string(key >= 'a' ? "small_" : key >= 'A' ? "capital_" : "digit_") + key;
    });

TEST_F(MainMenu, EscWithNothingChangedEndsWithOneAndNoQuestion) {
  usefixture("three.dat");
  startatmenu();
  term.type("\x1b");
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(written().find("Are you sure you want to quit?"), std::string::npos);
}

TEST_F(MainMenu, IdleAtTheMenuUsesNoCpu) {
  usefixture("three.dat");
  startatmenu();
  // Taken once the menu is up, so the work of starting and drawing is left out of the difference.
  const long before = term.cputicks();
  // The text does not occur, so the wait runs its full two seconds and returns false; it serves as
  // the idle time. A loop that polled without sleeping would use about 200 ticks in it at 100
  // ticks a second, far above the 3 allowed.
  EXPECT_FALSE(term.waitfor("never shown", 2000));
  EXPECT_LE(term.cputicks() - before, 3) << "clock ticks used in two idle seconds";
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
}

TEST_F(MainMenu, KeyOutsideTheMenuIsRefused) {
  usefixture("three.dat");
  startatmenu();
  keys("x");
  // The refused key stays visible in the answer cell. The single screen clear counted below is
  // that of the first drawing, and the "7" after it shows that the menu still takes commands.
  EXPECT_EQ(term.cell(20, 58), U'x');
  EXPECT_EQ(clears(), 1) << "the menu was drawn again";
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
}

// Holds the tests that need an unsaved change. They start at the main menu, call changesomething
// to make the change, and use expectwarning after a quit to check that the program asks before
// dropping it.
class QuitAbandon : public PlannerTest {
 protected:
  // Adds a project, which opens that project's menu, and leaves it with "0". It starts and ends at
  // the main menu, and nothing is written to disk on the way.
  void changesomething() {
    term.type("3");
    ASSERT_TRUE(term.waitrow(8, "Add a New Project"));
    ASSERT_TRUE(term.waitcursor(10, 37));
    term.type("Added\r");
    ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
    term.waitquiet();
    term.type("0");
    ASSERT_TRUE(atmainmenu());
  }
  void expectwarning() {
    ASSERT_TRUE(term.waitrow(12, "Are you sure you want to quit?")) << term.screen();
    term.waitquiet();
    const Placed texts[] = {{6, 26, "DUEBOOK PROGRAM"},
                            {8, 19, "Quit and Abandon any Updates"},
                            {10, 17, "WARNING:  Updated file not saved"},
                            {12, 18, "Are you sure you want to quit?"}};
    for (const Placed& text : texts)
      EXPECT_EQ(textat(term, text.row, text.column, std::string(text.text).size()), text.text) << term.screen();
    // The answer is already filled in with N before a key is typed, so the cautious choice is the
    // one on show.
    EXPECT_EQ(term.cell(12, 55), U'N');
  }
};

TEST_F(QuitAbandon, NoKeepsTheChangesAndYesEndsWithOneLeavingTheFile) {
  usefixture("three.dat");
  // The file as it was, to be compared byte for byte after the changes have been abandoned.
  const std::string before = data();
  startatmenu();
  changesomething();
  // Esc and "6" must both ask, and answering no must not count as saving: the second round gets
  // the same question.
  for (const char* quit : {"\x1b", "6"}) {
    term.type(quit);
    expectwarning();
    term.type("n");
    ASSERT_TRUE(atmainmenu()) << term.screen();
  }
  // The change is still there: the selection lists it first.
  term.type("2");
  ASSERT_TRUE(term.waitrow(7, "Added")) << term.screen();
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu());

  term.type("q");
  expectwarning();
  term.type("y");
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(data(), before);
  // A save leaves the old file as project.bak, as ExitAndUpdateSavesAndEndsWithZero checks, so its
  // absence shows that no save took place.
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
}

TEST_F(QuitAbandon, EscAtTheQuestionReturnsToTheMenu) {
  usefixture("three.dat");
  startatmenu();
  changesomething();
  term.type("6");
  expectwarning();
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  // The question comes up again, so Esc was taken as no and the change still counts as unsaved.
  term.type("6");
  expectwarning();
}

TEST_F(QuitAbandon, AfterWriteAndKeepRunningQuitAsksNothing) {
  usefixture("three.dat");
  startatmenu();
  changesomething();
  term.type("5");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  EXPECT_NE(written().find("Done."), std::string::npos);
  // A new project goes to the head of the file: "hAdded" and its newline are the first seven
  // characters.
  EXPECT_EQ(data().substr(0, 7), "hAdded\n");
  term.waitquiet();
  term.type(" ");
  ASSERT_TRUE(atmainmenu());
  // The write has cleared the mark of unsaved changes, so the same key that asked in the other
  // tests now ends the program at once, still with exit code 1.
  term.type("6");
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(written().find("Are you sure you want to quit?"), std::string::npos);
}

TEST_F(MainMenu, WriteWithNothingChangedSaysSoAndWaits) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu();
  term.type("5");
  ASSERT_TRUE(term.waitrow(4, "Press any key to continue")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(term.row(1).substr(0, 21), "No updates were done ");
  // Two empty lines separate the message on row 1 from the key prompt on row 4; any leftover of
  // the main menu would show up here.
  EXPECT_EQ(term.row(2), std::string(80, ' '));
  EXPECT_EQ(term.row(3), std::string(80, ' '));
  EXPECT_EQ(term.row(4).substr(0, 25), "Press any key to continue");
  term.type("x");
  ASSERT_TRUE(atmainmenu());
  EXPECT_EQ(data(), before);
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
}

TEST_F(MainMenu, ExitWithNothingChangedEndsWithZeroAndWritesNothing) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu();
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
  // The message is looked for in all the output, because this command does not stop for a key and
  // the program has already ended.
  EXPECT_NE(written().find("No updates were done "), std::string::npos);
  EXPECT_EQ(data(), before);
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
}

TEST_F(QuitAbandon, ExitAndUpdateSavesAndEndsWithZero) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu();
  changesomething();
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
  // The new project is put before the old contents, which must come back byte for byte: loading
  // and saving leave untouched projects as they were. The backup holds the file from before the
  // save.
  EXPECT_EQ(data(), "hAdded\n" + before);
  EXPECT_EQ(readfile(folder / "project.bak"), before);
}

// A save that fails keeps the program running: the message stays until a
// key, and the menu comes back with the change still in memory.
TEST_F(QuitAbandon, FailedExitAndUpdateWaitsAndReturnsToTheMenu) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu();
  changesomething();
  // A folder in the way of the new file makes its creation fail, for root too.
  fs::create_directory(folder / "project.tmp");
  term.type("7");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  EXPECT_TRUE(term.waitfor("*** ERROR *** Unable to open")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(data(), before);
  // With the folder gone the next attempt can succeed. It is removed before the key, while the
  // program still waits at the message.
  fs::remove(folder / "project.tmp");
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  // The second try saves the project added before the failure, which shows that the failed one
  // neither dropped the change nor marked it as saved.
  term.type("e");
  EXPECT_EQ(term.waitexit(), 0);
  EXPECT_EQ(data(), "hAdded\n" + before);
}

using ProgramEntry = PlannerTest;

TEST_F(ProgramEntry, BannerAndLoadMessagesPrecedeTheMenu) {
  // A good project record followed by a line whose first letter is no known record type, so that
  // loading has something to report before the menu.
  writedata("hOne\nxbad\n");
  start();
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(term.row(1).substr(0, 22), "DUEBOOK, Version 2.21.");
  EXPECT_EQ(term.row(2).substr(0, 19), "Invalid record type");
  term.type(" ");
  ASSERT_TRUE(atmainmenu());
}

// A first argument that begins with "--" and is no option is refused
// instead (the command line's tests): --HELP, --versionx, --report=1.
TEST_F(ProgramEntry, FirstArgumentOtherThanDashFIsIgnored) {
  usefixture("overdue.dat");
  // The option must be exactly "-f" and come first: other case, added letters or a place after
  // another argument make it ignored, as does a bare "--".
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-F"}, {"-fx"}, {"x", "-f"}, {"x", "--help"}, {"-H"}, {"--"}, {"--", "--report"},
        {"x", "--report"}, {"-report"}}) {
    // Each command line gets a terminal of its own, since one run of the program must have ended
    // before the next is checked.
    TermHarness fresh;
    std::vector<std::string> argv = {FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(fresh.start(argv, {"ORG_DATA=" + folder.string()}));
    EXPECT_TRUE(fresh.waitrow(8, "Main Menu")) << arguments[0] << "\n" << fresh.screen();
    // The data has overdue tasks, so a report would have printed at least one project heading.
    // None in the output means that the argument was not taken as "-f".
    EXPECT_EQ(fresh.output().find("Project:  "), std::string::npos) << arguments[0];
    fresh.waitquiet();
    fresh.type("7");
    EXPECT_EQ(fresh.waitexit(), 0);
  }
  for (const char* refused : {"--HELP", "--versionx", "--report=1"}) {
    TermHarness fresh;
    ASSERT_TRUE(fresh.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, refused}, {"ORG_DATA=" + folder.string()}));
    EXPECT_EQ(fresh.waitexit(), 2) << refused;
    // Compares the whole output, so neither the banner nor a menu may come before the refusal. The
    // terminal turns the newline into "\r\n", which the raw output keeps.
    EXPECT_EQ(fresh.output(), "duebook: unknown option " + std::string(refused) + " (see duebook --help)\r\n");
  }
}

TEST_F(ProgramEntry, DashFWithNothingDueEndsWithZeroWithoutWaiting) {
  usefixture("report.dat");
  start({"-f"});
  EXPECT_EQ(term.waitexit(), 0) << term.screen();
  EXPECT_TRUE(term.waitfor("Tomorrow start start is due in 1 days")) << term.screen();
  EXPECT_EQ(written().find("Press any key"), std::string::npos);
}

TEST_F(ProgramEntry, DashFWithSomethingOverdueWaitsThenShowsTheMainMenu) {
  usefixture("overdue.dat");
  start({"-f"});
  ASSERT_TRUE(term.waitfor("Orig passed end   is OVERDUE")) << term.screen();
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  ASSERT_TRUE(term.waitquiet(400));
  // -1 means that the program is still running after the wait. Together with the absent menu text
  // it shows that the report is held on screen until a key comes.
  EXPECT_EQ(term.waitexit(100), -1) << "ended without waiting for the key";
  EXPECT_EQ(written().find("Main Menu"), std::string::npos);
  // "Press any key to continue" stands on a line of its own.
  const std::string out = written();
  EXPECT_NE(out.find("Next year end   is due in 14 days\n\nPress any key to continue"), std::string::npos);
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
}

// A bad record: its messages and their key wait come first, then the report
// of what was loaded, as without "-f"; the skipped record makes the data
// one to save.
TEST_F(ProgramEntry, DashFWithABadRecordShowsItsMessagesBeforeTheReport) {
  writedata("hLater\nd                27/01/05                00\ntNext year\nxbroken\n"
            "d                26/12/20                00\ntOverdue\n");
  start({"-f"});
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  term.waitquiet();
  // The text written, without the terminal's mode sequences.
  const auto text = [this] {
    // Copies plain characters and drops each escape sequence up to its first letter. For
    // "\x1b[?25l" the inner loop passes "[?25", the step after it lands on the "l", and the outer
    // loop goes on behind it.
    std::string out = written(), plain;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] != '\x1b') {
        plain += out[i];
        continue;
      }
      while (i + 1 < out.size() && !std::isalpha(static_cast<unsigned char>(out[i + 1]))) ++i;
      ++i;
    }
    return plain;
  };
  // Compares all the text so far, not a part of it, so nothing of the report may have been written
  // before the key.
  EXPECT_EQ(text(), "DUEBOOK, Version 2.21.\nInvalid record type\nxbroken\nRecord skipped.\n\n"
                    "Press any key to continue.");
  term.type(" ");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  term.waitquiet();
  // The output grows over the whole run, so the first part is repeated and the report follows it.
  // The file has the later task first, but the report puts the one due 26/12/20 ahead. From
  // 26/12/22 to 27/01/05 are 9 + 5 = 14 days.
  EXPECT_EQ(text(), "DUEBOOK, Version 2.21.\nInvalid record type\nxbroken\nRecord skipped.\n\n"
                    "Press any key to continue."
                    "\nProject:  Later\n"
                    "   Task:  Overdue end   is OVERDUE\n"
                    "   Task:  Next year end   is due in 14 days\n"
                    "\nPress any key to continue");
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  // No command has changed anything, yet this exit writes the file, because the skipped record
  // alone counts as a change.
  keys("7");
  EXPECT_EQ(term.waitexit(), 0);
  // Written in task order, each task's empty wait note as the lone letter.
  EXPECT_EQ(data(), "hLater\nd                26/12/20                00\ntOverdue\nw\n"
                    "d                27/01/05                00\ntNext year\nw\n");
}

// The report is written from the file; after the key the menus have the
// file's records, in task order, and nothing to save.
TEST_F(ProgramEntry, DashFThenTheMenusHaveTheRecordsOfTheFile) {
  // The later task stands first in the file, so the order of the report tells whether the tasks
  // were sorted on loading. 26/12/30 is 8 days after the fixed 26/12/22.
  writedata("hAttention\nd                26/12/30                00\ntLater one\n"
            "d                26/12/21                00\ntOverdue one\n");
  start({"-f"});
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  term.waitquiet();
  EXPECT_NE(written().find("   Task:  Overdue one end   is OVERDUE\n   Task:  Later one end   is due in 8 days\n"),
            std::string::npos)
      << written();
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  keys("5");
  // Putting the tasks in order while loading does not count as a change, unlike the skipped record
  // in the test before.
  EXPECT_TRUE(term.waitfor("No updates were done")) << term.screen();
  keys(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  keys("2");
  EXPECT_TRUE(term.waitfor("Attention")) << term.screen();
}

TEST_F(ProgramEntry, DashFWithoutADataFileReportsNothingAndEndsWithZero) {
  start({"-f"});
  ASSERT_TRUE(term.waitfor("Press any key to continue without prior data")) << term.screen();
  term.waitquiet();
  // The key answers the notice about the absent file. With nothing due the program then ends, as
  // it does after a report without overdue tasks.
  term.type(" ");
  EXPECT_EQ(term.waitexit(), 0) << term.screen();
}

TEST_F(ProgramEntry, LeftoverHangupCopyIsAnnouncedRightAfterTheBanner) {
  usefixture("three.dat");
  writefile(folder / "project.sav", "hSaved\n");
  start();
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(term.row(1).substr(0, 22), "DUEBOOK, Version 2.21.");
  // The warning and its key wait come right after the banner, before
  // anything of the data file.
  const std::string expected = "DUEBOOK, Version 2.21.\n*** WARNING *** Changes that were not saved are kept in " +
                               (folder / "project.sav").string() + "\nPress any key to continue.";
  // Position 0 means that the output starts with the banner and goes straight on to the warning
  // and its prompt. The check takes the place of each line into account, which a search for the
  // warning alone would not.
  EXPECT_EQ(written().find(expected), 0u) << written();
  // A short wait for the menu that must fail: the program stays at the warning until a key is
  // typed.
  EXPECT_FALSE(atmainmenu(300));
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  // The copy is announced but not removed, so the changes in it stay available after the user has
  // gone on to the menu.
  EXPECT_TRUE(fs::exists(folder / "project.sav"));
}

// A terminal that goes away keeps unsaved changes in project.sav and
// leaves project.dat alone; with nothing changed nothing is written.
TEST_F(QuitAbandon, HangupKeepsUnsavedChangesBesideTheDataFile) {
  usefixture("three.dat");
  const std::string before = data();
  startatmenu({}, nullptr);
  changesomething();
  term.hangup();
  EXPECT_EQ(term.waitexit(), 1);
  // The copy has the same contents that a save would have put into project.dat: the new project
  // first, then the old data.
  EXPECT_EQ(readfile(folder / "project.sav"), "hAdded\n" + before);
  EXPECT_EQ(data(), before);
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
}

TEST_F(QuitAbandon, TerminationWithNothingChangedWritesNoCopy) {
  usefixture("three.dat");
  startatmenu({}, nullptr);
  // The process gets the signal while its terminal stays connected. The exit code is 1 as after a
  // hangup, but with nothing changed there is nothing to keep and no copy appears.
  term.signal(SIGTERM);
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_FALSE(fs::exists(folder / "project.sav"));
}

TEST_F(ProgramEntry, NoWarningWithoutAHangupCopy) {
  usefixture("three.dat");
  startatmenu();
  // The counterpart of the leftover copy test: the same data without project.sav must start with
  // no warning.
  EXPECT_EQ(written().find("*** WARNING ***"), std::string::npos);
}

}  // namespace
}  // namespace plannertest
