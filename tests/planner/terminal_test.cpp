// The planner at the terminal: what a click picks, the way out, the size
// check, help, glyphs for stored control characters and paged output.
#include <termios.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "tests/planner/plannertest.h"
#include "tests/support/plannerdriver.h"

namespace plannertest {
namespace {

constexpr const char* MOUSEON = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";

struct Cell {
  int row;
  int column;
};

// Keys that lead from the main menu to a screen, a click there, and what
// it does: the row that shows the text afterwards; 0: no key (the screen
// stays as it was); -1: the program ends with code.
struct ClickCase {
  const char* name;
  const char* keys;
  Cell click;
  int row;
  const char* shows;
  int code = 0;
};

void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.name; }

class Click : public PlannerTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Click, PicksWhatItPointsAt) {
  const ClickCase& c = GetParam();
  usefixture("three.dat");
  startatmenu();
  ASSERT_TRUE(term.waitoutput(MOUSEON));
  for (const char* key = c.keys; *key != '\0'; ++key) keys(std::string(1, *key));
  const std::string before = term.screen();
  term.click(c.click.row, c.click.column);
  if (c.row < 0) {
    EXPECT_EQ(term.waitexit(), c.code) << term.screen();
  } else if (c.row == 0) {
    term.waitquiet(300);
    EXPECT_EQ(term.screen(), before) << "a click that gives no key changed the screen";
  } else {
    EXPECT_TRUE(term.waitrow(c.row, c.shows)) << term.screen();
  }
}

const ClickCase clickcases[] = {
    // Main menu: any cell of an item's line is its digit.
    {"main_u_of_List_unfinished", "", {12, 30}, 8, "List Unfinished tasks"},
    {"main_e_of_Select_is_no_longer_exit", "", {13, 26}, 3, "Select a Project"},
    {"main_A_of_Add", "", {14, 25}, 8, "Add a New Project"},
    {"main_last_letter_of_Delete_a_project", "", {15, 40}, 3, "Select a Project"},
    {"main_W_of_Write", "", {16, 25}, 1, "No updates were done"},
    {"main_blank_after_the_digit_7", "", {18, 22}, -1, "", 0},
    {"main_the_digit_6", "", {17, 21}, -1, "", 1},
    {"main_title", "", {6, 30}, 0, ""},
    {"main_prompt", "", {20, 20}, 0, ""},
    {"main_prompt_field", "", {20, 58}, 0, ""},
    {"main_blank_cell", "", {22, 40}, 0, ""},
    {"main_just_past_an_item", "", {12, 46}, 0, ""},
    // Listing menu: the e of "One" is item 1, not exit and update.
    {"list_e_of_One_is_no_longer_exit", "1", {12, 42}, 3, "Select a Project"},
    {"list_U_of_Unfinished", "1", {13, 34}, 8, "List all unfinished tasks"},
    {"list_title", "1", {8, 30}, 0, ""},
    // Project selection: a line gives its number and Enter.
    {"select_name_of_the_second_project", "2", {8, 30}, 9, "Project:  Beta"},
    {"select_count_of_the_third_project", "2", {9, 52}, 9, "Project:  Gamma"},
    {"select_head", "2", {3, 30}, 0, ""},
    {"select_line_after_a_digit_typed", "22", {9, 30}, 9, "Project:  Gamma"},
    // Project menu.
    {"project_e_of_Update", "21\r", {16, 30}, 3, "Select a task"},
    {"project_e_of_Return_is_no_longer_exit", "21\r", {18, 26}, 8, "Main Menu"},
    {"project_blank_in_Add_a_new_task", "21\r", {15, 30}, 8, "Add a new task"},
    {"project_heading", "21\r", {9, 35}, 0, ""},
    // The update form's task list.
    {"tasks_the_tasks_line", "21\r4", {7, 30}, 8, "Update a task"},
};

INSTANTIATE_TEST_SUITE_P(Table, Click, ::testing::ValuesIn(clickcases),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

using Terminal = PlannerTest;

// In the add form a click on a field moves there; on a label it types
// nothing.
TEST_F(Terminal, ClickInTheAddFormMovesToTheFieldAndALabelTypesNothing) {
  usefixture("three.dat");
  startatmenu();
  for (const char* key : {"2", "1", "\r", "3"}) keys(key);
  ASSERT_TRUE(term.waitrow(8, "Add a new task"));
  ASSERT_TRUE(term.waitcursor(12, 22));
  term.click(17, 5);  // the label "Description:"
  term.waitquiet();
  EXPECT_EQ(term.row(17).substr(1, 12), "Description:");
  EXPECT_EQ(term.cursor(), std::make_pair(12, 22)) << "the click moved the cursor";
  term.click(17, 22);  // the Description field
  ASSERT_TRUE(term.waitcursor(17, 22));
  keys("Clicked");
  EXPECT_EQ(textat(term, 17, 22, 7), "Clicked");
  EXPECT_EQ(textat(term, 12, 22, 7), "       ") << "typed into the first field";
  keys("\x17");  // Ctrl-W: the form is taken
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  keys("2");
  EXPECT_TRUE(term.waitrow(17, "Clicked")) << term.screen();
}

// What a terminal sends that is no key leaves the add form as it was:
// Alt-E rings the bell and is no Esc, an OSC title string and a 400-byte
// CSI type nothing; a character the code page lacks rings the bell.
TEST_F(Terminal, AltKeysAndControlStringsInTheAddFormTypeNothing) {
  usefixture("three.dat");
  startatmenu();
  for (const char* key : {"2", "1", "\r", "3"}) keys(key);
  ASSERT_TRUE(term.waitrow(8, "Add a new task"));
  keys("\r\r\r\r\r");
  ASSERT_TRUE(term.waitcursor(17, 22));
  const auto before = term.bells();
  const std::string screen = term.screen();
  keys("\x1b" "E");
  keys("\x1b]0;a title\x07");
  keys("\x1b[" + std::string(398, '1') + "m");
  keys("\xe2\x82\xac");
  EXPECT_EQ(term.screen(), screen);
  EXPECT_EQ(term.cursor(), std::make_pair(17, 22));
  EXPECT_EQ(term.bells() - before, 2) << "Alt-E and the euro sign ring the bell";
  keys("ok");
  EXPECT_EQ(textat(term, 17, 22, 3), "ok ");
  keys("\x1b");
  EXPECT_TRUE(term.waitrow(8, "Process a Project")) << "a lone Esc still leaves the form";
}

// The colour reset comes before the cursor is shown again, after the last
// time the planner took the terminal, however it ends.
void expectcoloursreset(TermHarness& term) {
  const std::string& out = term.output();
  const std::size_t on = out.rfind(MOUSEON);
  ASSERT_NE(on, std::string::npos);
  const std::size_t reset = out.find("\x1b[0m", on);
  const std::size_t shown = out.rfind("\x1b[?25h");
  ASSERT_NE(reset, std::string::npos) << "no colour reset";
  ASSERT_NE(shown, std::string::npos);
  EXPECT_LT(reset, shown);
  EXPECT_GT(shown, on);
}

TEST_F(Terminal, EveryWayOutResetsTheColoursBeforeTheCursorShows) {
  const struct {
    const char* name;
    const char* key;
    int sig;
    int code;
  } ways[] = {
      {"exit and update", "7", 0, 0}, {"quit", "6", 0, 1},           {"SIGTERM", nullptr, SIGTERM, 1},
      {"hang-up", nullptr, SIGHUP, 1}, {"fatal signal", nullptr, SIGSEGV, 128 + SIGSEGV},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TermHarness run;
    usefixture("three.dat");
    ASSERT_TRUE(run.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
    ASSERT_TRUE(plannerdriver::atmainmenu(run));
    ASSERT_TRUE(run.waitoutput(MOUSEON));
    if (way.key != nullptr)
      run.type(way.key);
    else
      run.signal(way.sig);
    EXPECT_EQ(run.waitexit(), way.code);
    expectcoloursreset(run);
  }
}

TEST_F(Terminal, TooSmallSaysSoAndEndsWithOneHavingReadAndWrittenNothing) {
  usefixture("three.dat");
  const std::string before = data();
  TermHarness small(20, 60);
  ASSERT_TRUE(small.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
  EXPECT_EQ(small.waitexit(), 1);
  EXPECT_EQ(small.output(),
            "duebook needs a terminal of at least 80 columns and 24 rows; this one has 60 columns and 20 rows.\r\n");
  EXPECT_EQ(data(), before);
  EXPECT_FALSE(fs::exists(folder / "project.lck")) << "the data folder was touched";
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
}

// "-f" needs the terminal only where it waits for a key: there the size is
// checked before the prompt is written, so the message stands alone on its
// line and no prompt is left unanswered. A report that needs no key ends
// with 0 on any terminal.
TEST_F(Terminal, DashFOnATooSmallTerminalSaysSoBeforeAnyPromptOfAKeyWait) {
  const std::string toosmall =
      "duebook needs a terminal of at least 80 columns and 24 rows; this one has 60 columns and 20 rows.\r\n";
  const struct {
    const char* name;
    const char* fixture;  // nullptr: no data file
    bool hangupcopy;
    const char* shown;  // written before the message, or by a run that ends with 0
    int code;
  } cases[] = {
      {"something overdue", "overdue.dat", false, "Orig passed end   is OVERDUE\r\n", 1},
      {"no data file", nullptr, false, "*** ERROR *** Unable to open ", 1},
      {"a hang-up copy", "three.dat", true, "*** WARNING *** Changes that were not saved are kept in ", 1},
      {"nothing due", "report.dat", false, "Tomorrow start start is due in 1 days\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(datafile());
    fs::remove(folder / "project.sav");
    if (c.fixture != nullptr) usefixture(c.fixture);
    if (c.hangupcopy) writefile(folder / "project.sav", "hSaved\n");
    TermHarness small(20, 60);
    ASSERT_TRUE(small.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, "-f"}, {"ORG_DATA=" + folder.string()}));
    EXPECT_EQ(small.waitexit(), c.code);
    const std::string& out = small.output();
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(out.find("Press any key"), std::string::npos) << out;
    if (c.code == 0) {
      EXPECT_EQ(out.find("needs a terminal"), std::string::npos) << out;
      continue;
    }
    ASSERT_GT(out.size(), toosmall.size() + 2);
    EXPECT_EQ(out.substr(out.size() - toosmall.size() - 2), "\r\n" + toosmall) << out;
    EXPECT_EQ(out.find("needs a terminal"), out.size() - toosmall.size() + 8) << "said more than once";
  }
}

TEST_F(Terminal, TerminalsOfEightyByTwentyFourAndLargerWork) {
  for (auto [rows, columns] : {std::pair{24, 80}, std::pair{43, 132}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    usefixture("three.dat");
    TermHarness run(rows, columns);
    ASSERT_TRUE(run.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
    ASSERT_TRUE(plannerdriver::atmainmenu(run)) << run.screen();
    run.type("2");
    EXPECT_TRUE(run.waitrow(3, "Select a Project"));
    run.type("0\r");
    ASSERT_TRUE(run.waitrow(8, "Main Menu"));
    run.type("7");
    EXPECT_EQ(run.waitexit(), 0);
  }
}

// The screen as cells with their colours: its first rows.
std::vector<std::tuple<char32_t, int, int>> cells(TermHarness& term, int rows = 24) {
  std::vector<std::tuple<char32_t, int, int>> all;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= 80; ++c) all.emplace_back(term.cell(r, c), term.fg(r, c), term.bg(r, c));
  return all;
}

// F1 draws the help page; the next key puts the screen back cell for cell,
// cursor included, and does nothing else.
void expecthelpandback(TermHarness& term) {
  term.waitquiet();
  const auto before = cells(term);
  const auto cursor = term.cursor();
  term.type("\x1bOP");
  ASSERT_TRUE(term.waitrow(1, "DUEBOOK HELP")) << term.screen();
  EXPECT_TRUE(term.waitfor("Dates  26/12/22"));
  term.type("7");  // used up: would exit at the main menu
  term.waitquiet(300);
  EXPECT_EQ(cells(term), before) << term.screen();
  EXPECT_EQ(term.cursor(), cursor);
}

TEST_F(Terminal, HelpAtTheMainMenuInAFormAndAtAKeyWait) {
  usefixture("three.dat");
  startatmenu();
  expecthelpandback(term);
  // A form: still editable where it was.
  for (const char* key : {"2", "1", "\r", "3"}) keys(key);
  ASSERT_TRUE(term.waitcursor(12, 22));
  keys("\r\r\r\r\rDesc");
  ASSERT_TRUE(term.waitcursor(17, 26));
  expecthelpandback(term);
  keys("ribed");
  EXPECT_EQ(textat(term, 17, 22, 9), "Described");
  keys("\x1b");
  ASSERT_TRUE(term.waitrow(8, "Process a Project"));
  // A key wait: a task card.
  keys("2");
  ASSERT_TRUE(term.waitrow(22, "Press any key for next task."));
  expecthelpandback(term);
  keys(" ");
  EXPECT_TRUE(term.waitrow(22, "No (more) items found.")) << term.screen();
}

// On a terminal of 24 rows the screen's last row is row 24, where a form
// says why it came back: after the help page it is there again.
TEST_F(Terminal, HelpOnTwentyFourRowsPutsTheLastRowBack) {
  usefixture("three.dat");
  TermHarness run(24, 80);
  ASSERT_TRUE(run.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(plannerdriver::atmainmenu(run)) << run.screen();
  for (const char* key : {"2", "1", "\r", "3"}) {
    run.type(key);
    run.waitquiet();
  }
  ASSERT_TRUE(run.waitcursor(12, 22)) << run.screen();
  run.type("xyzzy\x11");  // Ctrl-Q: the form is checked and comes back
  ASSERT_TRUE(run.waitrow(24, "Scheduled start: \"xyzzy\" is not a date")) << run.screen();
  expecthelpandback(run);
  EXPECT_TRUE(run.waitrow(24, "Scheduled start: \"xyzzy\" is not a date", 100)) << run.screen();
}

// A resize, and a stop from outside followed by fg, each draw the screen
// again from the planner's own copy: the emulator is made to forget it
// first, so only the planner can bring it back.
TEST_F(Terminal, ResizeAndStopAndContinueDrawTheScreenAgain) {
  usefixture("three.dat");
  TermHarness run;
  ASSERT_TRUE(run.startjob({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(plannerdriver::atmainmenu(run));
  run.type("1");
  ASSERT_TRUE(run.waitrow(18, "Enter the number of your choice (0-4):"));
  run.waitquiet();
  const auto before = cells(run);
  const auto cursor = run.cursor();

  run.forget();
  run.resize(30, 100);
  ASSERT_TRUE(run.waitrow(8, "List Unfinished tasks")) << run.screen();
  run.waitquiet();
  EXPECT_EQ(cells(run), before);
  EXPECT_EQ(run.cursor(), cursor);

  const std::size_t from = run.output().size();
  run.signal(SIGTSTP);
  ASSERT_TRUE(run.waitoutput("\x1b[?1000l", from));
  run.waitquiet();
  termios mode;
  ASSERT_TRUE(run.ttymode(mode));
  EXPECT_TRUE(mode.c_lflag & ICANON) << "cooked while stopped";
  EXPECT_TRUE(mode.c_lflag & ECHO);
  const std::string stopping = run.output().substr(from);
  EXPECT_NE(stopping.find("\x1b[0m"), std::string::npos) << "colours reset while stopped";
  run.forget();
  const std::size_t stopped = run.output().size();
  run.signal(SIGCONT);
  ASSERT_TRUE(run.waitoutput(MOUSEON, stopped));
  ASSERT_TRUE(run.waitrow(8, "List Unfinished tasks")) << run.screen();
  run.waitquiet();
  ASSERT_TRUE(run.ttymode(mode));
  EXPECT_FALSE(mode.c_lflag & ICANON) << "raw again";
  EXPECT_EQ(cells(run), before);
  EXPECT_EQ(run.cursor(), cursor);
  run.type("0");
  ASSERT_TRUE(run.waitrow(8, "Main Menu"));
  run.type("7");
  EXPECT_EQ(run.waitexit(), 0);
}

// count projects of five tasks each, every one due from 27/01/05 on.
std::string projectsoffive(int count) {
  std::string file;
  for (int p = 1; p <= count; ++p) {
    char line[64];
    std::snprintf(line, sizeof line, "hProject %02d\n", p);
    file += line;
    for (int t = 1; t <= 5; ++t) {
      std::snprintf(line, sizeof line, "d                27/01/%02d                00\nttask %02d.%d\n", t + 4, p, t);
      file += line;
    }
  }
  return file;
}

// F1 and a key put the screen back from the model: on a terminal taller
// than the model every row, to its last, is as it was.
void expectredrawnasshown(TermHarness& run, int rows) {
  run.waitquiet();
  const auto before = cells(run, rows);
  const std::string shown = run.screen();
  const auto cursor = run.cursor();
  run.type("\x1bOP");
  ASSERT_TRUE(run.waitrow(1, "DUEBOOK HELP")) << run.screen();
  run.type(" ");
  run.waitquiet(300);
  EXPECT_EQ(cells(run, rows), before) << "shown:\n" << shown << "redrawn:\n" << run.screen();
  EXPECT_EQ(run.cursor(), cursor);
}

// From the main menu to the first page of "list Due dates".
::testing::AssertionResult openduedates(TermHarness& run) {
  if (!plannerdriver::atmainmenu(run))
    return ::testing::AssertionFailure() << "no main menu:\n" << run.screen();
  run.type("1");
  if (!run.waitrow(18, "Enter the number of your choice (0-4):"))
    return ::testing::AssertionFailure() << "no listing menu:\n" << run.screen();
  run.waitquiet();
  run.type("4");
  if (!run.waitrow(24, "-- more --")) return ::testing::AssertionFailure() << "no first page:\n" << run.screen();
  return ::testing::AssertionSuccess();
}

constexpr const char* MODELREGION = "\x1b[1;25r";
constexpr const char* WHOLEREGION = "\x1b" "7\x1b[r\x1b" "8";

// On a terminal taller than the planner's 25-row screen, paged output
// scrolls within those 25 rows, as the model that redraws the screen does:
// after each "-- more --", a redraw (F1, a resize) shows what was shown.
TEST_F(Terminal, TallTerminalScrollsPagedOutputWhereTheScreenModelDoes) {
  writedata(projectsoffive(12));
  TermHarness run(50, 80);
  ASSERT_TRUE(run.startjob({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(openduedates(run));
  expectredrawnasshown(run, 50);

  const std::size_t from = run.output().size();
  run.type(" ");
  ASSERT_TRUE(run.waitoutput("-- more --", from)) << run.screen();
  run.waitquiet();
  EXPECT_TRUE(run.waitrow(25, "-- more --")) << "scrolled below the screen's rows:\n" << run.screen();
  for (int row = 26; row <= 50; ++row) EXPECT_EQ(run.row(row), std::string(80, ' ')) << "row " << row;
  expectredrawnasshown(run, 50);

  // A resize draws the screen from the model: the emulator forgets it first.
  const auto shown = cells(run, 50);
  run.forget();
  run.resize(51, 80);
  ASSERT_TRUE(run.waitfor("-- more --")) << run.screen();
  run.waitquiet();
  EXPECT_EQ(cells(run, 50), shown) << run.screen();
  EXPECT_EQ(run.row(51), std::string(80, ' '));
  // Stopped, the shell has the whole screen to scroll; continued, the
  // planner's region is back.
  const std::size_t beforestop = run.output().size();
  run.signal(SIGTSTP);
  ASSERT_TRUE(run.waitoutput(WHOLEREGION, beforestop)) << "the region was not taken back on a stop";
  run.waitquiet();
  const std::size_t stopped = run.output().size();
  run.signal(SIGCONT);
  ASSERT_TRUE(run.waitoutput(MODELREGION, stopped));
  ASSERT_TRUE(run.waitfor("-- more --")) << run.screen();

  run.type("\x1b");
  ASSERT_TRUE(run.waitfor("Press any key to continue")) << run.screen();
  expectredrawnasshown(run, 51);
  run.type(" ");
  ASSERT_TRUE(plannerdriver::atmainmenu(run)) << run.screen();
  run.type("7");
  EXPECT_EQ(run.waitexit(), 0);
  const std::string& out = run.output();
  EXPECT_GT(out.rfind(WHOLEREGION), out.rfind(MODELREGION)) << "the region was left set at the end";
}

// On a terminal of 24 rows, the screen model scrolls where the terminal
// does (at its last row, not the model's 25th): after each "-- more --" of
// paged output, a redraw shows what was shown.
TEST_F(Terminal, TerminalOf24RowsKeepsPagedOutputWhereTheScreenModelHasIt) {
  writedata(projectsoffive(12));
  TermHarness run(24, 80);
  ASSERT_TRUE(run.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(openduedates(run));
  expectredrawnasshown(run, 24);
  for (int page = 2; page <= 3; ++page) {
    const std::size_t from = run.output().size();
    run.type(" ");
    ASSERT_TRUE(run.waitoutput("-- more --", from)) << "page " << page << "\n" << run.screen();
    run.waitquiet();
    EXPECT_TRUE(run.waitrow(24, "-- more --")) << "page " << page << "\n" << run.screen();
    expectredrawnasshown(run, 24);
  }
  run.type("\x1b");
  ASSERT_TRUE(run.waitfor("Press any key to continue")) << run.screen();
  run.type(" ");
  ASSERT_TRUE(plannerdriver::atmainmenu(run)) << run.screen();
  run.type("7");
  EXPECT_EQ(run.waitexit(), 0);
}

// The "-f" report is written before the planner takes the terminal, from
// wherever the shell left the cursor; at its key wait the planner gives a
// taller terminal the screen as its model has it, so that a redraw then
// shows what was shown.
TEST_F(Terminal, TallTerminalShowsTheDashFReportAsTheModelHasIt) {
  writedata(projectsoffive(5) + "hLate\nd                26/12/20                00\ntOverdue\n");
  TermHarness run(50, 80);
  ASSERT_TRUE(run.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, "-f"}, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(run.waitfor("Press any key to continue")) << run.screen();
  run.waitquiet();
  EXPECT_TRUE(run.waitrow(25, "Press any key to continue")) << run.screen();
  expectredrawnasshown(run, 50);
  run.type(" ");
  ASSERT_TRUE(plannerdriver::atmainmenu(run)) << run.screen();
  run.type("7");
  EXPECT_EQ(run.waitexit(), 0);
}

// Everything a screen wrote between two points, its own sequences taken
// out: what is left below 32 are the control characters it wrote raw.
std::string rawcontrols(std::string_view out) {
  std::string found;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7e)) ++end;
      i = end;
      continue;
    }
    if (c == '\r' || c == '\n') continue;
    if (c < 32 || c == 127) found += std::to_string(c) + " ";
  }
  return found;
}

TEST_F(Terminal, CardOfATaskWithControlCharactersWritesThemAsGlyphs) {
  writedata(
      "hCtl\x0bproject\n"
      "d                27/01/10                00\n"
      "tVertical\x0btab, shift\x0eout, escape\x1b[2J end\n"
      "wbell\x07 and \x01 and \x7f\n");
  startatmenu();
  for (const char* key : {"2", "1", "\r"}) keys(key);
  const std::size_t from = term.output().size();
  keys("2");
  ASSERT_TRUE(term.waitrow(22, "Press any key for next task."));
  term.waitquiet();
  EXPECT_EQ(rawcontrols(std::string_view(term.output()).substr(from)), "");
  for (auto [row, column, text] : {std::tuple{17, 22, "Vertical\u2642tab, shift\u266bout, escape\u2190[2J end"},
                                   std::tuple{18, 22, "bell\u2022 and \u263a and \u00b7"},
                                   std::tuple{10, 12, "Ctl\u2642project"}})
    EXPECT_EQ(textat(term, row, column, std::string(text).size()), text);
  EXPECT_TRUE(term.waitrow(6, "DUEBOOK PROGRAM")) << "the card was cleared by a stored Esc";
}

// A skipped record is shown as the file holds it, its control characters
// as glyphs.
TEST_F(Terminal, SkippedRecordWithControlCharactersIsShownWithGlyphs) {
  writedata("hProject\nzodd\x0e\x0brecord\x1b[2J\n");
  start();
  ASSERT_TRUE(term.waitfor("Record skipped.")) << term.screen();
  term.waitquiet();
  EXPECT_TRUE(term.waitfor("zodd\u266b\u2642record\u2190[2J")) << term.screen();
  EXPECT_TRUE(term.waitfor("Invalid record type")) << "the screen was cleared by a stored Esc";
  const std::string out = term.output();
  const std::size_t at = out.find("zodd");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(rawcontrols(std::string_view(out).substr(at, out.find("Record skipped.") - at)), "");
}

// The "-f" report on a terminal of tasks whose descriptions hold control
// characters: each description as glyphs, each ending as for any task.
TEST_F(Terminal, DueReportOfDescriptionsWithControlCharactersEndsEachLineRight) {
  writedata(
      "hGlyphs\n"
      "d                26/12/20                00\ntLate\x07one\n"
      "d                26/12/22                00\ntToday\x1b[2J\n"
      "d                27/01/05                00\ntLater\x0bone\n");
  TermHarness run;
  ASSERT_TRUE(run.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, "-f"}, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(run.waitfor("Press any key to continue")) << run.screen();
  run.waitquiet();
  for (const char* line : {"   Task:  Late\u2022one end   is OVERDUE", "   Task:  Today\u2190[2J end   is DUE TODAY",
                           "   Task:  Later\u2642one end   is due in 14 days"})
    EXPECT_NE(run.screen().find(line), std::string::npos) << line << "\n" << run.screen();
  EXPECT_EQ(rawcontrols(run.output()), "");
  run.type(" ");
  ASSERT_TRUE(plannerdriver::atmainmenu(run)) << run.screen();
  run.type("7");
  EXPECT_EQ(run.waitexit(), 0);
}

TEST_F(Terminal, DueDatesOfSixtyTasksPauseAfterEachScreenfulAndEscSkipsToTheEnd) {
  std::string file = "hMany\n";
  for (int i = 1; i <= 60; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "d                27/01/10                00\nttask %02d\n", i);
    file += line;
  }
  writedata(file);
  TermHarness run(24, 80);
  ASSERT_TRUE(run.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH}, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(plannerdriver::atmainmenu(run));
  run.type("1");
  ASSERT_TRUE(run.waitrow(18, "Enter the number of your choice (0-4):"));
  run.waitquiet();
  run.type("4");
  ASSERT_TRUE(run.waitrow(24, "-- more --")) << run.screen();
  EXPECT_TRUE(run.waitfor("task 21 end   is due in 19 days"));
  EXPECT_FALSE(run.waitfor("task 22 ", 300)) << "went on without a key";
  run.type(" ");
  ASSERT_TRUE(run.waitfor("task 44 "));
  EXPECT_TRUE(run.waitrow(24, "-- more --"));
  EXPECT_FALSE(run.waitfor("task 45 ", 300));
  run.type("\x1b");
  ASSERT_TRUE(run.waitfor("Press any key to continue")) << run.screen();
  EXPECT_TRUE(run.waitfor("task 60 end"));
  const std::string& out = run.output();
  int pauses = 0;
  for (std::size_t at = out.find("-- more --"); at != std::string::npos; at = out.find("-- more --", at + 1))
    ++pauses;
  EXPECT_EQ(pauses, 2) << "Esc skipped to the end without pausing again";
  run.type(" ");
  EXPECT_TRUE(plannerdriver::atmainmenu(run)) << run.screen();
}

}  // namespace
}  // namespace plannertest
