// The task forms as a user sees them: the add form, the update list and the
// update form, run under a pseudo-terminal with today fixed by faketime.
// Each test has its own data folder; what the form stored is read back from
// the saved project.dat and from the driver's forms.out (texts as held in
// memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Each test writes a small project.dat, starts a program in an emulated terminal, types a prepared
// string of keys and waits for the screen or the exit. For most tests that program is the driver,
// reached through startnew, startlist or startupdate; the last two run the real planner. What a
// driver run stored is read after waitexit, because the driver saves once its form has ended.
// Tables of cases feed three parameterized tests. Screen rows and columns count from 1, while
// substr on a row counts from 0, so column 22 is offset 21.
constexpr const char* TODAY = plannerdriver::fixedmoment;
// A second fixed day for the cases that type years written 89, so that those dates lie in the same
// year as today.
constexpr const char* IN1989 = "1989-06-15 12:00:00";
constexpr const char* CTRLQ = "\x11";  // ends a form past its last field
constexpr const char* ESC = "\x1b";
constexpr int EXITSAVED = 3;           // the driver saved a change
// The driver also gives 0 when a form is left with Esc or the list is left without a choice, so
// this code shows that nothing was marked as changed.
constexpr int EXITUNCHANGED = 0;

// Field indexes in the order of editing; rows are 12 + index.
enum { SCHED, STARTED, ENDED, ORIG, CUR, DESC, WAIT, MILESTONE, CRITICAL, DELETE };

// Widths in cells, by the order of the enum: the five dates come first, then the two texts, then
// the one-letter entries. A text entry starts at column 22, so its 59 cells end at column 80, the
// last one of the row.
int fieldwidth(int field) {
  if (field <= CUR) return 30;
  if (field <= WAIT) return 59;
  return 1;
}

// Fills with blanks up to width but never cuts: a longer text comes back whole. As keys, the
// blanks wipe what the field held before; as an expected row, they demand that nothing else stands
// behind the text.
std::string pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Keys that walk the whole form from Scheduled start: a field given a value
// is typed over completely (the last character moves on by itself), any
// other field is passed with Enter. Leaving the last field ends the form.
std::string walk(const std::map<int, std::string>& values, int fieldcount = 9) {
  // For example, walk({{MILESTONE, "y"}}) gives seven Enters, "y" and one Enter for the critical
  // path, which ends the add form. The update form has the delete question as a tenth field and
  // needs fieldcount 10; with a smaller count the form stays open on the next field.
  std::string keys;
  for (int field = 0; field < fieldcount; ++field) {
    auto it = values.find(field);
    // The padding makes the value exactly as wide as its field, so the cursor moves on without an
    // Enter. An Enter added here would skip the field after it, and a value wider than its field
    // would run on into the next one.
    keys += it == values.end() ? std::string("\r") : pad(it->second, fieldwidth(field));
  }
  return keys;
}

// Keys that type one field over and end the form there with Ctrl-Q.
std::string retype(int field, const std::string& value) {
  // The index of a field equals the number of Enters that lead to it from Scheduled start, so
  // retype(ORIG, " ") is three Enters, thirty blanks and Ctrl-Q, which clears that date. The
  // cursor must stand in the first field when these keys arrive.
  return std::string(field, '\r') + pad(value, fieldwidth(field)) + CTRLQ;
}

// A date record as the data file holds it, from the dates in form order.
std::string daterecord(const std::array<std::string, 5>& dates, int milestone = 0,
                       int critical = 0) {
  // The record keeps another order than the form: started, ended, current due, scheduled, original
  // due, then the two flags. An empty date becomes eight blanks, so the record always has 1 + 5 *
  // 8 + 2 = 43 characters when dates are given in their eight-character form. It has no newline;
  // callers add it.
  auto date = [&](int i) { return dates[i].empty() ? std::string(8, ' ') : dates[i]; };
  return "d" + date(STARTED) + date(ENDED) + date(CUR) + date(SCHED) + date(ORIG) +
         std::to_string(milestone) + std::to_string(critical);
}

// Fixture shared by all the tests here, with the steps that bring a form to the point where keys
// may be typed. The start helpers use fatal assertions, which return only from the helper itself:
// after a failed start the calling test still goes on to its next line.
class TaskForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names of parameterized tests hold a slash, as in
    // NextPassAndStoredTask/TodayInScheduledStart. In the folder's name it would be taken as a
    // path separator, so it becomes an underscore.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    scratch.emplace("taskforms-" + name);
    dir = scratch->path();
  }
  void TearDown() override {
    // DUEBOOK_KEEP_SCRATCH keeps a failed test's folder, to look at what
    // the forms stored; else it goes like any other.
    if (HasFailure() && std::getenv("DUEBOOK_KEEP_SCRATCH") != nullptr) scratch->keep();
  }

  // Takes the whole file as bytes, so the content must bring its own newline after every record.
  void writedat(const std::string& content) { testfiles::writefile(dir / "project.dat", content); }
  std::string readfile(const char* name) const { return testfiles::readfile(dir / name); }
  // Splits a file at its newlines and drops them, so a comparison of lines does not notice a
  // missing newline at the very end. Tests that care about the exact bytes compare readfile
  // instead.
  std::vector<std::string> lines(const char* name) const {
    std::vector<std::string> result;
    std::istringstream in(readfile(name));
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  // Every start gets a terminal of its own.
  void startdriver(const char* form, const char* today = TODAY) {
    // Replaces the terminal of an earlier start, which lets one test run the driver twice on the
    // same folder, the second run reading what the first one saved.
    term = std::make_unique<TermHarness>();
    ASSERT_TRUE(plannerdriver::startplanner(*term, TASKFORMDRIVER_PATH, dir, {form}, today));
  }
  void startnew(const char* today = TODAY) {
    startdriver("new", today);
    // The title alone does not show that the form takes keys yet. The cursor must have reached the
    // first cell of Scheduled start as well, because walk and retype count their Enters from
    // there.
    ASSERT_TRUE(term->waitfor("Add a new task")) << term->screen();
    ASSERT_TRUE(term->waitcursor(12, 22)) << term->screen();
    term->waitquiet(50);
  }
  // Shows the update list and waits for its number field.
  void startlist(const char* today = TODAY) {
    startdriver("update", today);
    ASSERT_TRUE(term->waitfor("Select a task")) << term->screen();
    ASSERT_TRUE(term->waitcursor(23, 62)) << term->screen();
    term->waitquiet(50);
  }
  // Opens the update form on line `line` of the first page.
  void startupdate(int line, const char* today = TODAY) {
    startlist(today);
    // The number is the one shown on the list's first page, which follows the order of the list
    // and not necessarily that of the records in project.dat.
    term->type(std::to_string(line) + "\r");
    ASSERT_TRUE(term->waitfor("Update a task")) << term->screen();
    ASSERT_TRUE(term->waitcursor(12, 22)) << term->screen();
    term->waitquiet(50);
  }
  // The 30 cells of a date entry on the screen.
  std::string entryshown(int field) { return term->row(12 + field).substr(21, 30); }
  // Waits until the cells from (row, column) on read `text`.
  bool waitat(int row, int column, const std::string& text, int ms = TermHarness::WAITMS) {
    // The cells are read before the clock is looked at, so a text that already stands there is
    // accepted even with no time left. Between two looks waitquiet lets the harness take in more
    // output; the steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (term->row(row).substr(column - 1, text.size()) != text) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      term->waitquiet(20);
    }
    return true;
  }
  // Waits for the form to come back with `shown` in a date entry.
  bool showsagain(int field, const std::string& shown) {
    // The blanks up to 30 cells matter: after "26/12/30 +1 week" has been typed, the entry already
    // begins with "26/12/30", and only the padded comparison tells the typed text from the
    // converted date.
    return waitat(12 + field, 22, pad(shown, 30));
  }

  // From the main menu of the real program into its first project's menu.
  bool openfirstproject() { return plannerdriver::openproject(*term); }

  // Common body of the two Esc tests; escpass is 1 to leave on the first pass, 2 to leave after
  // the form has come back once.
  void escapeonpass(int escpass);

  // Made in SetUp, since the folder is named after the running test. It is declared before term,
  // so at the end the terminal is destroyed first and the folder after it.
  std::optional<testfiles::ScratchFolder> scratch;
  fs::path dir;
  // Filled from the beginning for the tests that hand *term straight to startplanner and never go
  // through startdriver.
  std::unique_ptr<TermHarness> term = std::make_unique<TermHarness>();
};

// ---- the add form ----

TEST_F(TaskForms, AddFormLayout) {
  writedat("hGarden\n");
  startnew();
  EXPECT_EQ(term->row(6).substr(25, 15), "DUEBOOK PROGRAM");
  EXPECT_EQ(term->row(8).substr(26, 14), "Add a new task");
  EXPECT_EQ(term->row(10).substr(0, 17), "PROJECT:   Garden");
  const char* labels[] = {"Scheduled start:", "Date started:", "Date ended:",
                          "Original date due:", "Current date due:", "Description:",
                          "Waiting for:", "Milestone?", "Critical path?"};
  for (int field = 0; field < 9; ++field) {
    // An entry is recognised by background colour 6, which must begin at column 22 and end at
    // column 21 + width: 51 for a date, 80 for a text, 22 for a flag.
    const int row = 12 + field;
    const int width = fieldwidth(field);
    EXPECT_EQ(term->row(row).substr(1, std::string(labels[field]).size()), labels[field]);
    EXPECT_NE(term->bg(row, 21), 6) << "row " << row;
    EXPECT_EQ(term->bg(row, 22), 6) << "row " << row;
    EXPECT_EQ(term->bg(row, 21 + width), 6) << "row " << row;
    // A text entry ends at column 80, so 22 + 59 = 81 has no cell to look at.
    if (22 + width <= 80) {
      EXPECT_NE(term->bg(row, 22 + width), 6) << "row " << row;
    }
  }
  EXPECT_EQ(term->cell(19, 22), U'N');
  EXPECT_EQ(term->cell(20, 22), U'N');
  EXPECT_TRUE(term->waitcursor(12, 22));
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

// One row per case: the keys of each pass, what the next pass shows in a
// date entry (or that the task was stored), and the record that was saved.
struct Pass {
  // Typed from Scheduled start, where the cursor stands at the beginning of each pass.
  std::string keys;
  int field = -1;      // the entry to look at on the next pass; -1: stored now
  std::string shown;
};
// The dates in record depend on today, which is therefore part of the case. Every pass but the
// last must name the entry to look at, and the last one must store the task.
struct AddCase {
  const char* name;
  const char* today;
  std::vector<Pass> passes;
  std::string record;
  // A text left empty in the form is held as a single blank, so this default fits every case that
  // types no text.
  std::string texts = "[ ][ ]";  // forms.out: description and waiting-for in memory
};

// The test framework finds this by argument type and prints a case by its name; without it a
// failure message would show the raw bytes of the struct.
void PrintTo(const AddCase& c, std::ostream* out) { *out << c.name; }

// A class of its own, so that the table below runs this one test and not those of TaskForms.
class AddFormCases : public TaskForms, public ::testing::WithParamInterface<AddCase> {};

// Plays the passes of a case in turn. After a pass that should come back, the date entry is
// awaited in its converted form before the next keys go out; after the last one the driver must
// exit by itself, which shows that the form accepted everything.
TEST_P(AddFormCases, NextPassAndStoredTask) {
  const AddCase& c = GetParam();
  writedat("hGarden\n");
  startnew(c.today);
  for (std::size_t i = 0; i < c.passes.size(); ++i) {
    const Pass& pass = c.passes[i];
    term->type(pass.keys);
    if (pass.field < 0) {
      // The program is gone after a stored pass, so a case that lists further passes behind it is
      // wrong and stops here.
      ASSERT_EQ(i + 1, c.passes.size());
      ASSERT_EQ(term->waitexit(), EXITSAVED) << "not stored after pass " << i + 1 << "\n"
                                            << term->screen();
    } else {
      ASSERT_TRUE(showsagain(pass.field, pass.shown))
          << "pass " << i + 1 << " should come back with \"" << pass.shown << "\"\n"
          << term->screen();
    }
  }
  const std::vector<std::string> saved = lines("project.dat");
  // Stops the test before saved[1] is read if the task's record is missing.
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved[0], "hGarden");
  EXPECT_EQ(saved[1], c.record);
  EXPECT_EQ(readfile("forms.out"), c.texts + "\n");
}

// Passes the form again without touching a field: Ctrl-Q in the first field leaves every entry as
// shown. Cases use it after a date was converted, since the user has to see the converted date
// once before it is stored.
const Pass STORED{CTRLQ, -1, ""};

// "today" and a date already in the yy/mm/dd form are stored in one pass, while other accepted
// entries come back converted and need a second one. With today at 22 December 2026, "2 weeks"
// gives 22 + 14 = 36, less the 31 days of December, so 27/01/05; "Next Friday" counted from a
// Tuesday is three days on, 26/12/25. A rejected date shows eight question marks until it is typed
// over or cleared. The case names become part of the test names, so they must be unique and hold
// no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    AddTask, AddFormCases,
    ::testing::Values(
        AddCase{"TodayInScheduledStart", TODAY, {{retype(SCHED, "today"), -1, ""}},
                daterecord({"26/12/22", "", "", "", ""})},
        AddCase{"TodayInDateStarted", TODAY, {{retype(STARTED, "today"), -1, ""}},
                daterecord({"", "26/12/22", "", "", ""})},
        AddCase{"TodayInDateEnded", TODAY, {{retype(ENDED, "today"), -1, ""}},
                daterecord({"", "", "26/12/22", "", ""})},
        AddCase{"TodayInOriginalDue", TODAY, {{retype(ORIG, "today"), -1, ""}},
                daterecord({"", "", "", "26/12/22", ""})},
        AddCase{"TodayInCurrentDue", TODAY, {{retype(CUR, "today"), -1, ""}},
                daterecord({"", "", "", "", "26/12/22"})},
        AddCase{"TomorrowInDateStartedIsNoDate",
                TODAY,
                {{retype(STARTED, "tomorrow"), STARTED, "????????"},
                 {CTRLQ, STARTED, "????????"},
                 {retype(STARTED, " "), -1, ""}},
                daterecord({"", "", "", "", ""})},
        AddCase{"TomorrowInScheduledStartIsConverted",
                TODAY,
                {{retype(SCHED, "tomorrow"), SCHED, "26/12/23"}, STORED},
                daterecord({"26/12/23", "", "", "", ""})},
        AddCase{"ShortDateIsConvertedAndShown",
                IN1989,
                {{retype(CUR, "89/1/5"), CUR, "89/01/05"}, STORED},
                daterecord({"", "", "", "", "89/01/05"})},
        AddCase{"OwnDateFormIsTakenInOnePass", IN1989, {{retype(CUR, "89/01/05"), -1, ""}},
                daterecord({"", "", "", "", "89/01/05"})},
        AddCase{"MilestoneNeedsOriginalDue",
                TODAY,
                {{walk({{MILESTONE, "y"}}), ORIG, "????????"},
                 {CTRLQ, ORIG, "????????"},
                 {retype(ORIG, "26/12/30"), -1, ""}},
                daterecord({"", "", "", "26/12/30", ""}, 1)},
        AddCase{"MilestoneSetBackToNo",
                TODAY,
                {{walk({{MILESTONE, "y"}}), ORIG, "????????"},
                 {walk({{ORIG, " "}, {MILESTONE, "n"}}), -1, ""}},
                daterecord({"", "", "", "", ""}, 0)},
        // The "????????" the milestone gave a blank entry, left as it is,
        // is that blank entry again once the milestone is set back to N.
        AddCase{"MilestoneSetBackToNoWithItsMarkLeft",
                TODAY,
                {{walk({{MILESTONE, "y"}}), ORIG, "????????"}, {walk({{MILESTONE, "n"}}), -1, ""}},
                daterecord({"", "", "", "", ""}, 0)},
        AddCase{"MilestoneSetBackToNoAfterASecondPass",
                TODAY,
                {{walk({{MILESTONE, "y"}}), ORIG, "????????"},
                 {CTRLQ, ORIG, "????????"},
                 {walk({{MILESTONE, "n"}, {CUR, "26/12/30"}}), -1, ""}},
                daterecord({"", "", "", "", "26/12/30"}, 0)},
        // A "????????" of a date that was typed is no blank entry.
        AddCase{"MilestoneSetBackToNoAfterATypedNonDate",
                TODAY,
                {{walk({{ORIG, "someday"}, {MILESTONE, "y"}}), ORIG, "????????"},
                 {walk({{MILESTONE, "n"}}), ORIG, "????????"},
                 {retype(ORIG, " "), -1, ""}},
                daterecord({"", "", "", "", ""}, 0)},
        AddCase{"MilestoneMarkTypedOverIsADateOnceMore",
                TODAY,
                {{walk({{MILESTONE, "y"}}), ORIG, "????????"},
                 {walk({{ORIG, "xyzzy"}, {MILESTONE, "n"}}), ORIG, "????????"},
                 {CTRLQ, ORIG, "????????"},
                 {retype(ORIG, "26/12/31"), -1, ""}},
                daterecord({"", "", "", "26/12/31", ""}, 0)},
        AddCase{"BlankFirstCharacterClearsTheDate",
                TODAY,
                {{walk({{SCHED, " not a date"}, {CUR, " 26/12/30"}}), -1, ""}},
                daterecord({"", "", "", "", ""})},
        AddCase{"EmptyTextsAreStoredAsOneBlank", TODAY, {{walk({}), -1, ""}},
                daterecord({"", "", "", "", ""}), "[ ][ ]"},
        AddCase{"TextsAreTrimmedAndFlagsStored",
                TODAY,
                {{walk({{ORIG, "26/12/30"}, {DESC, "Dig the beds"}, {WAIT, "Spade"},
                        {MILESTONE, "t"}, {CRITICAL, "1"}}),
                  -1, ""}},
                daterecord({"", "", "", "26/12/30", ""}, 1, 1), "[Dig the beds][Spade]"},
        AddCase{"TwoWeeksIsConvertedThenStored",
                TODAY,
                {{retype(CUR, "2 weeks"), CUR, "27/01/05"}, STORED},
                daterecord({"", "", "", "", "27/01/05"})},
        AddCase{"FutureDateEndedIsNoDate",
                TODAY,
                {{retype(ENDED, "26/12/23"), ENDED, "????????"}, {retype(ENDED, "26/12/21"), -1, ""}},
                daterecord({"", "", "26/12/21", "", ""})},
        // Text after what the parser read brings the form back with what was read.
        AddCase{"OffsetBehindADateIsNotTakenAsTyped",
                TODAY,
                {{retype(CUR, "26/12/30 +1 week"), CUR, "26/12/30"}, STORED},
                daterecord({"", "", "", "", "26/12/30"})},
        AddCase{"TextBehindTodayIsNotTakenAsTyped",
                TODAY,
                {{retype(STARTED, "today foo"), STARTED, "26/12/22"}, STORED},
                daterecord({"", "26/12/22", "", "", ""})},
        AddCase{"LettersBehindANumericDateAreNotTakenAsTyped",
                IN1989,
                {{retype(SCHED, "89/01/05foo"), SCHED, "89/01/05"}, STORED},
                daterecord({"89/01/05", "", "", "", ""})},
        // The added date entries, today Tuesday 22 December 2026: each is
        // shown converted, then stored.
        AddCase{"NextFridayIsConvertedThenStored",
                TODAY,
                {{retype(CUR, "Next Friday"), CUR, "26/12/25"}, STORED},
                daterecord({"", "", "", "", "26/12/25"})},
        AddCase{"IsoDateIsConvertedThenStored",
                TODAY,
                {{retype(SCHED, "2027-1-5"), SCHED, "27/01/05"}, STORED},
                daterecord({"27/01/05", "", "", "", ""})},
        AddCase{"InThreeDaysIsConvertedThenStored",
                TODAY,
                {{retype(ORIG, "in 3 days"), ORIG, "26/12/25"}, STORED},
                daterecord({"", "", "", "26/12/25", ""})},
        AddCase{"EndOfMonthIsConvertedThenStored",
                TODAY,
                {{retype(CUR, "end of month"), CUR, "26/12/31"}, STORED},
                daterecord({"", "", "", "", "26/12/31"})},
        AddCase{"NextYearIsConvertedThenStored",
                TODAY,
                {{retype(CUR, "NEXT YEAR"), CUR, "27/12/22"}, STORED},
                daterecord({"", "", "", "", "27/12/22"})},
        AddCase{"MilestoneDueWithTextBehindItComesBack",
                TODAY,
                {{walk({{ORIG, "26/12/30 soon"}, {MILESTONE, "y"}}), ORIG, "26/12/30"}, STORED},
                daterecord({"", "", "", "26/12/30", ""}, 1)}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// ---- row 24: why the form came back ----

struct ReasonCase {
  const char* name;
  const char* form;  // "new" or "update" (on a task due 26/12/30, milestone as given)
  // Flag of the stored task. It matters for the update form, where a set flag makes a cleared
  // Original date due an error; the add form starts from N whatever stands here.
  int milestone;
  std::string keys;
  int field;           // the entry that shows "????????"
  const char* reason;  // row 24
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class RejectedDateReasons : public TaskForms, public ::testing::WithParamInterface<ReasonCase> {};

// Checks both signs of a rejection, the question marks in the entry and the sentence on row 24,
// then that the form can be edited again and that Esc leaves the file as it was.
TEST_P(RejectedDateReasons, RowTwentyFourNamesTheFirstRejectedField) {
  const ReasonCase& c = GetParam();
  // Both forms start from the same file. The add form does not show the stored task, but the
  // comparison at the end covers it too.
  const std::string dat =
      "hGarden\n" + daterecord({"", "", "", "", "26/12/30"}, c.milestone) + "\ntTask\n";
  writedat(dat);
  // Compared as strings, because == on two char pointers would compare their addresses.
  if (std::string(c.form) == "update") {
    startupdate(1);
  } else {
    startnew();
  }
  EXPECT_EQ(term->row(24), std::string(80, ' ')) << "no reason before a check";
  term->type(c.keys);
  ASSERT_TRUE(showsagain(c.field, "????????")) << term->screen();
  ASSERT_TRUE(term->waitrow(24, c.reason)) << term->screen();
  // waitrow is content with a part of the row, as its uses with just a label show. The comparison
  // with all 80 cells also rules out remains of an earlier message behind the reason.
  EXPECT_EQ(term->row(24), pad(c.reason, 80));
  EXPECT_EQ(term->fg(24, 1), 1) << "in the alert colour";
  EXPECT_TRUE(term->waitcursor(12, 22)) << "the form is editable again";
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
  EXPECT_EQ(readfile("project.dat"), dat);
}

// The reason belongs to the first rejected field in form order, and a rejection goes before a note
// about unused text even if that text stands in an earlier field. The cut entry shows the
// arithmetic of the row: 14 cells for the label and its blank, 2 quotes, 18 kept characters with
// three dots, and 43 for the rest of the sentence make exactly 80.
INSTANTIATE_TEST_SUITE_P(
    Forms, RejectedDateReasons,
    ::testing::Values(
        ReasonCase{"ScheduledStartNotADate", "new", 0, retype(SCHED, "xyzzy"), SCHED,
                   "Scheduled start: \"xyzzy\" is not a date"},
        ReasonCase{"DateStartedTomorrow", "new", 0, retype(STARTED, "tomorrow"), STARTED,
                   "Date started: \"tomorrow\" must not be after today"},
        ReasonCase{"DateEndedAfterToday", "new", 0, retype(ENDED, "26/12/23"), ENDED,
                   "Date ended: \"26/12/23\" must not be after today"},
        ReasonCase{"DateEndedNotADate", "new", 0, retype(ENDED, "26/13/45"), ENDED,
                   "Date ended: \"26/13/45\" is not a date"},
        ReasonCase{"MilestoneWithoutOriginalDue", "new", 0, walk({{MILESTONE, "y"}}), ORIG,
                   "Original date due: \"\" a milestone needs an Original date due"},
        ReasonCase{"MilestoneOriginalDueNotADate", "new", 0,
                   walk({{ORIG, "someday"}, {MILESTONE, "y"}}), ORIG,
                   "Original date due: \"someday\" is not a date"},
        ReasonCase{"CurrentDueNotADate", "new", 0, retype(CUR, "13/13/13"), CUR,
                   "Current date due: \"13/13/13\" is not a date"},
        ReasonCase{"FirstOfTwoRejectedFields", "new", 0,
                   walk({{STARTED, "xyzzy"}, {ENDED, "tomorrow"}}), STARTED,
                   "Date started: \"xyzzy\" is not a date"},
        ReasonCase{"RejectionBeforeAnEarlierUnusedText", "new", 0,
                   walk({{SCHED, "26/12/30 x"}, {CUR, "xyzzy"}}), CUR,
                   "Current date due: \"xyzzy\" is not a date"},
        ReasonCase{"UpdateDateEndedTomorrow", "update", 0, retype(ENDED, "tomorrow"), ENDED,
                   "Date ended: \"tomorrow\" must not be after today"},
        ReasonCase{"UpdateMilestoneOriginalDueCleared", "update", 1, retype(ORIG, " "), ORIG,
                   "Original date due: \"\" a milestone needs an Original date due"},
        // The entry is quoted as typed: its case kept, the blanks that fill
        // the field removed, blanks within it kept.
        ReasonCase{"QuotedWithItsCaseKept", "new", 0, retype(CUR, "Next Fryday"), CUR,
                   "Current date due: \"Next Fryday\" is not a date"},
        ReasonCase{"QuotedWithBlanksWithinKept", "new", 0, retype(SCHED, "in  three days  "), SCHED,
                   "Scheduled start: \"in  three days\" is not a date"},
        ReasonCase{"QuotedAddedFormAfterToday", "new", 0, retype(STARTED, "Next Fri"), STARTED,
                   "Date started: \"Next Fri\" must not be after today"},
        ReasonCase{"QuotedIsoDateTheMonthLacks", "new", 0, retype(ENDED, "2026-02-30"), ENDED,
                   "Date ended: \"2026-02-30\" is not a date"},
        // A whole field of text does not fit beside the longest reason: it
        // is cut, and the row ends at column 80.
        ReasonCase{"QuotedEntryCutToTheRow", "update", 0,
                   retype(STARTED, "26/12/10 +1 week and then more"), STARTED,
                   "Date started: \"26/12/10 +1 week a...\" must not count forward from the date typed"},
        // Counted forward from a typed date, a started date is refused even
        // when the result is before today.
        ReasonCase{"UpdateOffsetForwardInDateStarted", "update", 0,
                   retype(STARTED, "26/12/10 +1 week"), STARTED,
                   "Date started: \"26/12/10 +1 week\" must not count forward from the date typed"}),
    [](const ::testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// A milestone's blank Original date due passed again unchanged: the
// "????????" stands for the blank entry, and row 24 still says so.
TEST_F(TaskForms, MilestoneReasonStaysOnTheNextPass) {
  writedat("hGarden\n");
  startnew();
  const std::string reason = "Original date due: \"\" a milestone needs an Original date due";
  term->type(walk({{MILESTONE, "y"}}));
  ASSERT_TRUE(showsagain(ORIG, "????????")) << term->screen();
  ASSERT_TRUE(term->waitrow(24, reason)) << term->screen();
  // A rejected Scheduled start comes earlier in the form and takes over row 24. Clearing it
  // afterwards must bring the milestone's reason back, which proves that the reason was worked out
  // anew and had not just been left on the screen.
  term->type(retype(SCHED, "xyzzy"));
  ASSERT_TRUE(term->waitrow(24, "Scheduled start:")) << term->screen();
  term->type(retype(SCHED, " "));
  ASSERT_TRUE(term->waitrow(24, reason)) << term->screen();
  EXPECT_EQ(term->row(24), pad(reason, 80));
  EXPECT_EQ(entryshown(ORIG), pad("????????", 30));
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

// A form can come back for two causes: a rejected entry, which has a reason, or a date that was
// merely converted, which has none. The second must also wipe the sentence that the first one left
// on row 24.
TEST_F(TaskForms, ReasonIsClearedWhenTheFormComesBackWithoutARejection) {
  writedat("hGarden\n");
  startnew();
  term->type(retype(SCHED, "xyzzy"));
  ASSERT_TRUE(term->waitrow(24, "Scheduled start: \"xyzzy\" is not a date")) << term->screen();
  term->type(retype(SCHED, "tomorrow"));
  ASSERT_TRUE(showsagain(SCHED, "26/12/23")) << term->screen();
  EXPECT_EQ(term->row(24), std::string(80, ' ')) << term->screen();
  term->type(CTRLQ);
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat")[1], daterecord({"26/12/23", "", "", "", ""}));
}

// "+1 week" behind a date in the add form (which takes no offsets): the form
// comes back with the date it read and says the rest was not used; nothing is
// stored until the user passes the form again.
TEST_F(TaskForms, UnusedTextBringsTheAddFormBack) {
  writedat("hGarden\n");
  startnew();
  term->type(retype(CUR, "26/12/30 +1 week"));
  ASSERT_TRUE(showsagain(CUR, "26/12/30")) << term->screen();
  ASSERT_TRUE(term->waitrow(24, "Current date due:")) << term->screen();
  EXPECT_EQ(term->row(24),
            pad("Current date due: the rest of the entry was not used; check the date shown", 80));
  EXPECT_TRUE(term->waitcursor(12, 22));
  // Here -1 means that the program was still running after 300 ms. Together with the unchanged
  // file below it shows that the form waits for another pass.
  EXPECT_EQ(term->waitexit(300), -1) << "the form is still open";
  EXPECT_EQ(readfile("project.dat"), "hGarden\n");
  term->type(CTRLQ);
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat")[1], daterecord({"", "", "", "", "26/12/30"}));
}

// In the update form an offset is read, and text behind it still brings the
// form back with the note.
TEST_F(TaskForms, UnusedTextBehindAnOffsetIsNoted) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "26/12/30"}) + "\ntMove me\n");
  startupdate(1);
  // The offset is used and only "soon" is left over: 30 December and 7 days is day 37, less 31, so
  // 27/01/06 is shown and then stored by the bare Ctrl-Q.
  term->type(retype(CUR, "26/12/30 +1 week soon"));
  ASSERT_TRUE(showsagain(CUR, "27/01/06")) << term->screen();
  ASSERT_TRUE(term->waitrow(24, "Current date due: the rest of the entry was not used"))
      << term->screen();
  term->type(CTRLQ);
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat")[1], daterecord({"", "", "", "", "27/01/06"}));
}

TEST_F(TaskForms, DescriptionIsSavedWithTheTask) {
  writedat("hGarden\n");
  startnew();
  term->type(walk({{CUR, "26/12/30"}, {DESC, "Dig the beds"}}));
  ASSERT_EQ(term->waitexit(), EXITSAVED);
  // No waiting-for record is expected: the form holds the empty note as one blank, and such a note
  // gets no line in the file.
  EXPECT_EQ(lines("project.dat"), (std::vector<std::string>{
                                      "hGarden", daterecord({"", "", "", "", "26/12/30"}),
                                      "tDig the beds"}));
}

// Esc on the given pass of the add form: nothing is added or saved.
void TaskForms::escapeonpass(int escpass) {
  const std::string before = "hGarden\n" + daterecord({"", "", "", "", "27/01/10"}) + "\ntOld\n";
  writedat(before);
  startnew();
  // Four Enters lead to the Current date due. No padding is needed, as the entry of a new task is
  // blank.
  term->type(std::string("\r\r\r\r") + "2 weeks");
  if (escpass == 2) {
    // Ctrl-Q ends the first pass and the form returns with 22 December plus 14 days. Five Enters
    // then lead to the Description, so that Esc comes with a converted date and a fresh text both
    // waiting in the form.
    term->type(CTRLQ);
    ASSERT_TRUE(showsagain(CUR, "27/01/05")) << term->screen();
    term->type("\r\r\r\r\rNew");
  }
  term->waitquiet();
  term->type(ESC);
  ASSERT_EQ(term->waitexit(), EXITUNCHANGED) << term->screen();
  EXPECT_EQ(readfile("project.dat"), before);
  // A save that replaces the data file leaves the former one as project.bak, so its absence shows
  // that nothing was written at all, not even the same bytes.
  EXPECT_FALSE(fs::exists(dir / "project.bak"));
  EXPECT_EQ(readfile("forms.out"), "[Old][]\n");
}

TEST_F(TaskForms, EscOnFirstPassAddsNothing) { escapeonpass(1); }
TEST_F(TaskForms, EscOnLaterPassAddsNothing) { escapeonpass(2); }

TEST_F(TaskForms, FormShownSixtyTimesStaysEditable) {
  writedat("hGarden\n");
  startnew();
  std::string keys;
  // Each round is 30 cells and a Ctrl-Q, 31 keys that end in a rejection, so the form is drawn
  // again sixty times. The keys are sent in one go, without waiting for the form in between.
  for (int pass = 0; pass < 60; ++pass) keys += retype(SCHED, "xyzzy");
  term->type(keys);
  // Fills all nine fields, each date valid and in its stored form, so this pass is accepted at
  // once. The question marks left in Scheduled start are typed over along with the rest.
  term->type(walk({{SCHED, "26/12/01"}, {STARTED, "26/12/02"}, {ENDED, "26/12/03"},
                  {ORIG, "26/12/30"}, {CUR, "26/12/31"}, {DESC, "Sixty-first"},
                  {WAIT, "Nobody"}, {MILESTONE, "y"}, {CRITICAL, "y"}}));
  // Given ten seconds, since sixty passes have to be worked through before the exit.
  ASSERT_EQ(term->waitexit(10000), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat"),
            (std::vector<std::string>{
                "hGarden",
                daterecord({"26/12/01", "26/12/02", "26/12/03", "26/12/30", "26/12/31"}, 1, 1),
                "tSixty-first", "wNobody"}));
}

TEST_F(TaskForms, AddedTaskTakesItsPlaceInTheProject) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "26/12/10"}) + "\ntFirst\n" +
           daterecord({"", "", "", "", "27/02/01"}) + "\ntLast\n");
  startnew();
  term->type(walk({{CUR, "27/01/15"}, {DESC, "Middle"}}));
  ASSERT_EQ(term->waitexit(), EXITSAVED);
  // The order in memory follows the due dates: 27/01/15 falls between 26/12/10 and 27/02/01. Only
  // the new task has a blank for its waiting-for note; the other two were read without one and
  // hold an empty text.
  EXPECT_EQ(readfile("forms.out"), "[First][]\n[Middle][ ]\n[Last][]\n");
}

// ---- the update list ----

TEST_F(TaskForms, StatusWords) {
  struct Row {
    const char* description;
    std::array<std::string, 5> dates;  // form order: sched, started, ended, orig, cur
    const char* waiting;               // nullptr: no wait record
    const char* status;
  };
  // "OVERDUE" speaks of the due date, "Overdue" of a scheduled start that passed with nothing
  // begun. A task due today is already OVERDUE. The current due date decides when there is one,
  // and the original date counts only without it. The year 99 is taken as past and 79 as ahead. A
  // note that begins with a blank does not make a task Waiting.
  const Row rows[] = {
      {"Finished", {"", "26/11/01", "26/12/01", "", "27/01/01"}, "Bob", "Done"},
      {"Due today", {"", "", "", "", "26/12/22"}, nullptr, "OVERDUE"},
      {"Due tomorrow, original passed", {"", "", "", "26/12/01", "26/12/23"}, nullptr, ""},
      {"Original passed, no current", {"", "", "", "26/12/01", ""}, nullptr, "OVERDUE"},
      {"Due last century", {"", "", "", "", "99/12/20"}, nullptr, "OVERDUE"},
      {"Start passed", {"26/12/01", "", "", "", ""}, nullptr, "Overdue"},
      {"Start passed, begun", {"26/12/01", "26/12/05", "", "", ""}, nullptr, "Started"},
      {"Begun and waiting", {"", "26/12/05", "", "", ""}, "Bob", "Waiting"},
      {"Wait note after a blank", {"", "", "", "", "27/01/10"}, " Bob", ""},
      {"Wait note of one blank", {"", "", "", "", "79/01/10"}, " ", ""},
  };
  std::string dat = "hGarden\n";
  for (const Row& row : rows) {
    // Only the task due today is made a milestone, so one row must show the star and the other
    // nine must not.
    dat += daterecord(row.dates, row.description == std::string("Due today")) + "\nt" +
           row.description + "\n";
    if (row.waiting) dat += std::string("w") + row.waiting + "\n";
  }
  writedat(dat);
  startlist();
  for (const Row& row : rows) {
    int found = 0;
    // The list has its own order, so each task is searched for on the ten lines of the page. The
    // blank added to the description keeps "Start passed" from matching "Start passed, begun",
    // where a comma follows.
    for (int r = 7; r <= 16; ++r)
      if (term->row(r).substr(7, std::string(row.description).size() + 1) ==
          row.description + std::string(" "))
        found = r;
    ASSERT_NE(found, 0) << row.description << "\n" << term->screen();
    EXPECT_EQ(term->row(found).substr(59, 10), pad(row.status, 10)) << row.description;
    // The Due column shows the current date and falls back on the original one: 26/12/23 for the
    // task due tomorrow, 26/12/01 for the one without a current date, and blanks where neither is
    // set.
    const std::string& due = row.dates[CUR].empty() ? row.dates[ORIG] : row.dates[CUR];
    EXPECT_EQ(term->row(found).substr(69, 8), pad(due, 8)) << row.description;
    EXPECT_EQ(term->cell(found, 58), row.description == std::string("Due today") ? U'*' : U' ')
        << row.description;
  }
  EXPECT_EQ(term->row(21).substr(0, 13), "* = Milestone");
  EXPECT_NE(term->row(23).find("0 for none -->"), std::string::npos);
  term->type("0\r");
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED) << term->screen();
}

// Where more than one rule holds, the later rule's word stands: a passed due
// date over a passed start, Done over both.
TEST_F(TaskForms, StatusWordWhereRulesMeet) {
  struct Row {
    const char* description;
    std::array<std::string, 5> dates;  // form order: sched, started, ended, orig, cur
    const char* waiting;
    const char* status;
  };
  // A passed due date wins over Started as well as over a passed start, and a passed start wins
  // over Waiting. Once a date ended is set, the word is Done although all three other dates have
  // passed.
  const Row rows[] = {
      {"Start and current due passed", {"26/12/01", "", "", "", "26/12/10"}, nullptr, "OVERDUE"},
      {"Start and original due passed", {"26/12/02", "", "", "26/12/11", ""}, nullptr, "OVERDUE"},
      {"Start passed, due ahead", {"26/12/03", "", "", "", "27/01/10"}, nullptr, "Overdue"},
      {"Waiting, start passed", {"26/12/04", "", "", "", ""}, "Bob", "Overdue"},
      {"Begun, due passed", {"26/12/01", "26/12/05", "", "", "26/12/12"}, nullptr, "OVERDUE"},
      {"Ended, all passed", {"26/12/01", "26/12/05", "26/12/20", "26/12/02", "26/12/13"}, nullptr, "Done"},
  };
  std::string dat = "hGarden\n";
  for (const Row& row : rows) {
    dat += daterecord(row.dates) + "\nt" + row.description + "\n";
    if (row.waiting) dat += std::string("w") + row.waiting + "\n";
  }
  writedat(dat);
  startlist();
  for (const Row& row : rows) {
    const std::string label = row.description + std::string(" ");
    int found = 0;
    for (int r = 7; r <= 16; ++r)
      if (term->row(r).substr(7, label.size()) == label) found = r;
    ASSERT_NE(found, 0) << row.description << "\n" << term->screen();
    EXPECT_EQ(term->row(found).substr(59, 10), pad(row.status, 10)) << row.description;
  }
  term->type("0\r");
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED) << term->screen();
}

TEST_F(TaskForms, ListHead) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "27/01/10"}) + "\ntOnly\n");
  startlist();
  EXPECT_EQ(term->row(1).substr(25, 15), "DUEBOOK PROGRAM");
  EXPECT_EQ(term->row(2).substr(22, 16), "Project:  Garden");
  EXPECT_EQ(term->row(3).substr(24, 13), "Select a task");
  EXPECT_EQ(term->row(5).substr(59, 13), "Status    Due");
  // The number is set to the right in the first six cells and the description begins at column 8,
  // offset 7, which is where the searches above look for it.
  EXPECT_EQ(term->row(7).substr(0, 11), "     1 Only");
  EXPECT_EQ(term->row(21), std::string(80, ' ')) << "no milestone, no legend";
  EXPECT_EQ(term->row(23).substr(0, 55), "Enter the number of the task you want or 0 for none -->");
  EXPECT_TRUE(term->waitcursor(23, 62));
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

// The driver works on the first project of the file, so the empty one has to come first. The task
// of the second project must not be offered in its place, and the program ends without a key being
// typed.
TEST_F(TaskForms, ProjectWithoutTasksShowsNoList) {
  writedat("hEmpty\nhGarden\n" + daterecord({"", "", "", "", "27/01/10"}) + "\ntOther\n");
  startdriver("update");
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
  EXPECT_EQ(term->output().find("Select a task"), std::string::npos);
}

// Builds a project whose list order is the same as the numbering: Task 1 is due 27/01/01, Task 2 a
// day later. All dates lie in January, so count may be at most 31.
std::string tasks(int count) {
  std::string dat = "hGarden\n";
  for (int i = 1; i <= count; ++i) {
    const std::string due = std::string("27/01/") + (i < 10 ? "0" : "") + std::to_string(i);
    dat += daterecord({"", "", "", "", due}) + "\ntTask " + std::to_string(i) + "\n";
  }
  return dat;
}

// Ten tasks fill rows 7 to 16 exactly, and no second page follows: the first 0 already ends the
// list.
TEST_F(TaskForms, TenTasksMakeOnePage) {
  writedat(tasks(10));
  startlist();
  EXPECT_EQ(term->row(16).substr(0, 14), "    10 Task 10");
  term->type("0\r");
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

TEST_F(TaskForms, EleventhTaskIsNumberOneOnThePageAfter) {
  writedat(tasks(11));
  startlist();
  EXPECT_EQ(term->row(23).substr(0, 58),
            "Enter the number of the task you want or 0 to see more -->");
  term->type("0\r");
  // The two pages differ in their prompt. The first offers "0 to see more", so "0 for none" can
  // only come from the last page, and waiting for it cannot be satisfied by the old screen.
  ASSERT_TRUE(term->waitfor("0 for none -->")) << term->screen();
  ASSERT_TRUE(term->waitcursor(23, 62));
  term->waitquiet(50);
  EXPECT_EQ(term->row(7).substr(0, 14), "     1 Task 11");
  // The second page holds a single task, so the next line must have been cleared of the first
  // page's Task 2.
  EXPECT_EQ(term->row(8), std::string(80, ' '));
  term->type("1\r");
  ASSERT_TRUE(term->waitfor("Update a task")) << term->screen();
  ASSERT_TRUE(term->waitcursor(12, 22));
  term->waitquiet(50);
  EXPECT_EQ(term->row(17).substr(21, 7), "Task 11");
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

TEST_F(TaskForms, OutOfRangeNumberIsOfferedAgain) {
  writedat(tasks(10));
  startlist();
  for (const char* typed : {"11", "-1"}) {
    term->type(std::string(typed) + "\r");
    // The refused number comes back set to the right in six cells, for example four blanks and
    // "11". This differs from the text as typed, which begins at column 62, so the wait ends only
    // once the program has answered.
    const std::string shown = std::string(6 - std::string(typed).size(), ' ') + typed;
    ASSERT_TRUE(waitat(23, 62, shown)) << term->screen();
    EXPECT_TRUE(term->waitcursor(23, 62));
    EXPECT_EQ(term->output().find("Update a task"), std::string::npos);
  }
  // Typed over the refused number that still stands in the field, 3 alone must be read, without
  // the old digits behind it.
  term->type("3\r");
  ASSERT_TRUE(term->waitfor("Update a task")) << term->screen();
  ASSERT_TRUE(term->waitcursor(12, 22));
  term->waitquiet(50);
  EXPECT_EQ(term->row(17).substr(21, 7), "Task 3 ");
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

// ---- the update form ----

TEST_F(TaskForms, UpdateFormLayoutAndValues) {
  writedat("hGarden\n" +
           daterecord({"26/12/01", "26/12/02", "26/12/03", "26/12/30", "26/12/31"}, 1, 0) +
           "\ntDig the beds\nwSpade\n");
  startupdate(1);
  EXPECT_EQ(term->row(6).substr(25, 15), "DUEBOOK PROGRAM");
  EXPECT_EQ(term->row(8).substr(26, 13), "Update a task");
  EXPECT_EQ(term->row(8).substr(39, 1), " ");
  EXPECT_EQ(term->row(10).substr(0, 17), "PROJECT:   Garden");
  const char* dates[] = {"26/12/01", "26/12/02", "26/12/03", "26/12/30", "26/12/31"};
  for (int field = SCHED; field <= CUR; ++field) EXPECT_EQ(entryshown(field), pad(dates[field], 30));
  EXPECT_EQ(term->row(17).substr(21, 59), pad("Dig the beds", 59));
  EXPECT_EQ(term->row(18).substr(21, 59), pad("Spade", 59));
  // Column 80 still belongs to the entry, as 21 + 59 = 80.
  EXPECT_EQ(term->bg(18, 80), 6);
  EXPECT_EQ(term->cell(19, 22), U'Y');
  EXPECT_EQ(term->cell(20, 22), U'N');
  // The delete question has a place of its own: row 22 with its entry at column 20, not the row
  // that 12 + index would give.
  EXPECT_EQ(term->row(22).substr(0, 17), "Delete this task?");
  EXPECT_EQ(term->cell(22, 20), U'N');
  EXPECT_EQ(term->bg(22, 20), 6);
  EXPECT_TRUE(term->waitcursor(12, 22));
  // Changes made on the form do not reach the task when it is abandoned.
  term->type(walk({{DESC, "Changed"}, {MILESTONE, "n"}}, 8));
  term->waitquiet();
  term->type(ESC);
  ASSERT_EQ(term->waitexit(), EXITUNCHANGED);
  EXPECT_EQ(readfile("forms.out"), "[Dig the beds][Spade]\n");
}

TEST_F(TaskForms, AddedThenPassedUnchangedStoresNothingNew) {
  writedat("hGarden\n");
  startnew();
  term->type(retype(CUR, "26/12/30"));
  ASSERT_EQ(term->waitexit(), EXITSAVED) << "stored in one pass\n" << term->screen();
  const std::string saved = readfile("project.dat");
  // Neither text has a record, although the driver holds both as a blank in memory.
  ASSERT_EQ(saved, "hGarden\n" + daterecord({"", "", "", "", "26/12/30"}) + "\n");

  startupdate(1);
  EXPECT_EQ(entryshown(CUR), pad("26/12/30", 30));
  term->type(walk({}, 10));
  // Passing the update form counts as a change even when every entry stays as it was, so the
  // driver reports a save; the bytes of the file must be the same all the same.
  ASSERT_EQ(term->waitexit(), EXITSAVED) << "accepted in one pass\n" << term->screen();
  EXPECT_EQ(readfile("project.dat"), saved);
}

TEST_F(TaskForms, OffsetBehindADateMovesIt) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "26/12/30"}) + "\ntMove me\n");
  startupdate(1);
  // The update form accepts an offset behind a date. The result, seven days after 26/12/30, is
  // shown first and needs the second Ctrl-Q to be stored.
  term->type(retype(CUR, "26/12/30 +1 week"));
  ASSERT_TRUE(showsagain(CUR, "27/01/06")) << term->screen();
  term->type(CTRLQ);
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat"), (std::vector<std::string>{
                                      "hGarden", daterecord({"", "", "", "", "27/01/06"}),
                                      "tMove me"}));
}

TEST_F(TaskForms, UpdateChecksDatesAsTheAddForm) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "26/12/30"}, 1) + "\ntCheck me\n");
  startupdate(1);
  // A blank clears a set date; the milestone needs its original due date.
  term->type(walk({{STARTED, "tomorrow"}, {CUR, " "}}, 10));
  ASSERT_TRUE(showsagain(STARTED, "????????")) << term->screen();
  EXPECT_EQ(entryshown(ORIG), pad("????????", 30));
  EXPECT_EQ(entryshown(CUR), pad("", 30));
  // The current date is not named here and is passed with Enter, so the blank of the pass before
  // must last until the save.
  term->type(walk({{STARTED, "today"}, {ORIG, "27/01/31"}, {DESC, "Checked"}}, 10));
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat"), (std::vector<std::string>{
                                      "hGarden", daterecord({"", "26/12/22", "", "27/01/31", ""}, 1),
                                      "tChecked"}));
}

// The update form: a milestone left without an Original date due comes
// back with "????????"; set back to N, the task is stored with the entry
// blank, as it was given.
TEST_F(TaskForms, UpdateMilestoneSetBackToNoStoresTheBlankOriginalDue) {
  const struct {
    const char* name;
    int milestone;  // of the stored task, due 26/12/30 without an Original date due
    std::string firstpass;
  } cases[] = {
      {"milestone set on a task without an Original date due", 0, walk({{MILESTONE, "y"}}, 10)},
      {"Original date due cleared on a milestone", 1, retype(ORIG, " ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A task stored as a milestone gets an original date for the first pass to clear; the other
    // task starts without one. Each round writes the file anew and starts a new driver, so no
    // round depends on the one before.
    writedat("hGarden\n" + daterecord({"", "", "", c.milestone ? "26/12/30" : "", "26/12/30"}, c.milestone) +
             "\ntTask\n");
    startupdate(1);
    term->type(c.firstpass);
    ASSERT_TRUE(showsagain(ORIG, "????????")) << term->screen();
    ASSERT_TRUE(term->waitrow(24, "Original date due: \"\" a milestone needs an Original date due"))
        << term->screen();
    // Seven Enters pass over the question marks and leave them as they are; only the flag is
    // typed. That alone must turn the mark back into a blank date and let the form end.
    term->type(walk({{MILESTONE, "n"}}, 10));
    ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
    EXPECT_EQ(lines("project.dat"),
              (std::vector<std::string>{"hGarden", daterecord({"", "", "", "", "26/12/30"}, 0), "tTask"}));
  }
}

// ---- the editing keys in a date entry and in the description ----

// The update form on "Task", due 26/12/30: keys from Scheduled start, where
// the cursor then stands and how many bells rang, the keys that finish the
// form, and what was stored.
struct EditCase {
  const char* name;
  std::string keys;
  int row, column;  // the cursor after the keys
  // Rings caused by keys alone; the test subtracts those heard before the first key.
  int bells;
  // Holds two Ctrl-Q where the date is still to be converted: the first brings the form back with
  // the result, the second stores it. One is enough when the entry already has its stored form or
  // only the description changed.
  std::string finish;
  std::string curdue;       // stored as the Current date due
  std::string description;  // stored
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// The sequences an xterm sends for these keys; the 5 in the last one stands for the Ctrl modifier.
const std::string HOMEKEY = "\x1b[H", ENDKEY = "\x1b[F", INSKEY = "\x1b[2~", CTRLENDKEY = "\x1b[1;5F";
const std::string RIGHTKEY = "\x1b[C", UPKEY = "\x1b[A";
// One Enter for each field before the one wanted: four lead to the Current date due, five to the
// Description.
const std::string TOCUR(CUR, '\r'), TODESC(DESC, '\r');

std::string times(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

class EditingKeys : public TaskForms, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditingKeys, InTheUpdateForm) {
  const EditCase& c = GetParam();
  writedat("hGarden\n" + daterecord({"", "", "", "", "26/12/30"}) + "\ntTask\n");
  startupdate(1);
  const int before = term->bells();
  term->type(c.keys);
  EXPECT_TRUE(term->waitcursor(c.row, c.column))
      << "cursor at " << term->cursor().first << "," << term->cursor().second << "\n" << term->screen();
  // Waits longer than the other tests do, so that a bell that should not have rung is still
  // counted.
  term->waitquiet(250);
  EXPECT_EQ(term->bells() - before, c.bells);
  term->type(c.finish);
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat")[1], daterecord({"", "", "", "", c.curdue}));
  // The stored task had no waiting-for record, yet passing the form leaves one blank in its note.
  EXPECT_EQ(readfile("forms.out"), "[" + c.description + "][ ]\n");
}

// An entry begins at column 22, which gives the expected cursor: "in 3 days", Home, three steps
// right and an inserted "1" end at 22 + 3 + 1 = 26 and read "in 13 days", hence 27/01/04. A full
// field sends the cursor on to the next one, so Up returns to its first cell before the insert is
// tried. In the last case 55 letters and "Task" make 59 cells, so the next letter only rings and
// the cursor stays at 22 + 55 = 77.
INSTANTIATE_TEST_SUITE_P(
    Fields, EditingKeys,
    ::testing::Values(
        // The Current date due, 30 cells from column 22 of row 16.
        EditCase{"DateEndGoesAfterTheDate", TOCUR + ENDKEY, 16, 30, 0,
                 std::string(" +1 week") + CTRLQ + CTRLQ, "27/01/06", "Task"},
        EditCase{"DateHomeGoesToTheFirstCell", TOCUR + times(RIGHTKEY, 5) + HOMEKEY, 16, 22, 0,
                 std::string("27") + CTRLQ, "27/12/30", "Task"},
        // "jan 22" typed over the date leaves "15" of it without Ctrl-End.
        EditCase{"DateCtrlEndBlanksTheRest", TOCUR + "jan 22" + CTRLENDKEY, 16, 28, 0,
                 std::string(CTRLQ) + CTRLQ, "26/01/22", "Task"},
        EditCase{"DateInsertCorrectsACount", TOCUR + "in 3 days" + HOMEKEY + times(RIGHTKEY, 3) + INSKEY + "1",
                 16, 26, 0, std::string(CTRLQ) + CTRLQ, "27/01/04", "Task"},
        EditCase{"DateInsertIntoAFullFieldRingsAndKeepsIt",
                 TOCUR + "26/12/31" + times("+", 22) + UPKEY + INSKEY + "x" + HOMEKEY, 16, 22, 1,
                 std::string(HOMEKEY) + times(RIGHTKEY, 8) + CTRLENDKEY + CTRLQ, "26/12/31", "Task"},
        // The description, 59 cells from column 22 of row 17 to the last column.
        EditCase{"DescriptionEndGoesAfterTheText", TODESC + ENDKEY, 17, 26, 0,
                 std::string(" the beds") + CTRLQ, "26/12/30", "Task the beds"},
        EditCase{"DescriptionHomeThenInsert", TODESC + ENDKEY + " list" + HOMEKEY, 17, 22, 0,
                 INSKEY + "My " + CTRLQ, "26/12/30", "My Task list"},
        EditCase{"DescriptionCtrlEndBlanksTheRest", TODESC + RIGHTKEY + RIGHTKEY + CTRLENDKEY, 17, 24, 0,
                 CTRLQ, "26/12/30", "Ta"},
        EditCase{"DescriptionInsertMovesTheRestRight", TODESC + INSKEY + "Big ", 17, 26, 0, CTRLQ,
                 "26/12/30", "Big Task"},
        EditCase{"DescriptionInsTwiceOverwritesAgain", TODESC + INSKEY + "A" + INSKEY + "X", 17, 24, 0,
                 CTRLQ, "26/12/30", "AXask"},
        EditCase{"DescriptionFullEndGoesToTheLastColumn", TODESC + times("x", 59) + UPKEY + ENDKEY, 17, 80,
                 0, CTRLQ, "26/12/30", times("x", 59)},
        EditCase{"DescriptionInsertIntoAFullFieldRingsAndKeepsIt",
                 TODESC + times("x", 58) + "y" + UPKEY + INSKEY + "z", 17, 22, 1, CTRLQ, "26/12/30",
                 times("x", 58) + "y"},
        EditCase{"DescriptionInsertUntilFullThenItRings", TODESC + INSKEY + times("q", 55) + "r", 17, 77, 1,
                 CTRLQ, "26/12/30", times("q", 55) + "Task"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// What an insert moved shows in the field up to the last column, and
// nothing is written past it.
TEST_F(TaskForms, InsertInTheDescriptionShowsTheMovedText) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "26/12/30"}) + "\ntTask\n");
  startupdate(1);
  term->type(TODESC + INSKEY + times("q", 55));
  ASSERT_TRUE(term->waitcursor(17, 77)) << term->screen();
  term->waitquiet();
  // Offset 21 to the end of the row is exactly the 59 cells of the entry, so the last letter of
  // "Task" has to stand in column 80.
  EXPECT_EQ(term->row(17).substr(21), times("q", 55) + "Task");
  EXPECT_EQ(term->row(18).substr(0, 13), " Waiting for:") << "the row below untouched";
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

// A date entry typed full: an insert rings and loses nothing, and the
// rejection on row 24 quotes all of it.
TEST_F(TaskForms, InsertIntoAFullDateEntryKeepsItAndItIsQuoted) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "26/12/30"}) + "\ntTask\n");
  startupdate(1);
  // Thirty characters fill the entry, and the capital at the end would reveal an insert that
  // pushed out the last one.
  const std::string full = times("z", 29) + "Z";
  term->type(TOCUR + full + UPKEY + INSKEY + "y");
  ASSERT_TRUE(term->waitcursor(16, 22)) << term->screen();
  term->waitquiet(250);
  EXPECT_EQ(entryshown(CUR), full);
  term->type(CTRLQ);
  ASSERT_TRUE(showsagain(CUR, "????????")) << term->screen();
  ASSERT_TRUE(term->waitrow(24, "Current date due:")) << term->screen();
  // The whole sentence takes 18 + 32 + 14 = 64 cells, so the longest possible entry is quoted here
  // without being cut.
  EXPECT_EQ(term->row(24), pad("Current date due: \"" + full + "\" is not a date", 80));
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

TEST_F(TaskForms, NewDueDateMovesTheTask) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "27/01/10"}) + "\ntA\n" +
           daterecord({"", "", "", "", "27/01/20"}) + "\ntB\n" +
           daterecord({"", "", "", "", "27/01/30"}) + "\ntC\n");
  startupdate(1);
  term->type(retype(CUR, "27/01/25"));
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  // The form stores an empty waiting-for note as a single blank.
  EXPECT_EQ(readfile("forms.out"), "[B][]\n[A][ ]\n[C][]\n");

  startlist();
  EXPECT_EQ(term->row(7).substr(0, 8), "     1 B");
  EXPECT_EQ(term->row(8).substr(0, 8), "     2 A");
  EXPECT_EQ(term->row(8).substr(69, 8), "27/01/25");
  EXPECT_EQ(term->row(9).substr(0, 8), "     3 C");
  term->type(ESC);
  EXPECT_EQ(term->waitexit(), EXITUNCHANGED);
}

TEST_F(TaskForms, DeleteDespiteAnInvalidDate) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "27/01/10"}) + "\ntA\n" +
           daterecord({"", "", "", "", "27/01/20"}) + "\ntB\n");
  startupdate(2);
  term->type(retype(SCHED, "xyzzy"));
  ASSERT_TRUE(showsagain(SCHED, "????????")) << term->screen();
  // Nine Enters pass every field, including the question marks in Scheduled start, and "y" in the
  // last field ends the form. The delete has to go through although that date would be refused in
  // an update.
  term->type(std::string(DELETE, '\r') + "y");
  ASSERT_EQ(term->waitexit(), EXITSAVED) << term->screen();
  // The note of A was read without a record and is an empty text, which the save writes as a bare
  // "w". A note that went through the form is one blank instead and gets no line.
  EXPECT_EQ(lines("project.dat"),
            (std::vector<std::string>{"hGarden", daterecord({"", "", "", "", "27/01/10"}), "tA", "w"}));
}

TEST_F(TaskForms, UpdateFormShownSixtyTimesStaysEditable) {
  writedat("hGarden\n" + daterecord({"", "", "", "", "27/01/10"}) + "\ntA\n");
  startupdate(1);
  std::string keys;
  for (int pass = 0; pass < 60; ++pass) keys += retype(ENDED, "xyzzy");
  term->type(keys);
  // The blank for Date ended removes the question marks that the last of the sixty passes left;
  // without it this pass would be refused too. The "n" in the tenth field ends the form.
  term->type(walk({{ENDED, " "}, {DESC, "Edited"}, {CRITICAL, "y"}, {DELETE, "n"}}, 10));
  ASSERT_EQ(term->waitexit(10000), EXITSAVED) << term->screen();
  EXPECT_EQ(lines("project.dat"), (std::vector<std::string>{
                                      "hGarden", daterecord({"", "", "", "", "27/01/10"}, 0, 1),
                                      "tEdited"}));
}

}  // namespace

namespace {

// The everyday change through the real program: main menu 2, the project,
// 3 in its menu, "2 weeks" as the current date due, a second pass, then e.
TEST_F(TaskForms, WalkThroughAddsATaskAndSavesIt) {
  const std::string before = "hGarden\n" + daterecord({"", "", "", "", "26/12/30"}) + "\ntOld\nwNobody\n";
  writedat(before);
  ASSERT_TRUE(plannerdriver::startplanner(*term, DUEBOOK_PATH, dir));
  ASSERT_TRUE(openfirstproject()) << term->screen();
  term->type("3");
  ASSERT_TRUE(term->waitfor("Add a new task")) << term->screen();
  ASSERT_TRUE(term->waitcursor(12, 22)) << term->screen();
  term->type(std::string("\r\r\r\r") + "2 weeks" + "\r" + "Plant the roses" + CTRLQ);
  // The typed "2 weeks" brings the form back converted, with the description kept, so a second
  // Ctrl-Q is needed before the project menu appears.
  ASSERT_TRUE(showsagain(CUR, "27/01/05")) << term->screen();
  term->type(CTRLQ);
  ASSERT_TRUE(term->waitfor("Process a Project")) << term->screen();
  term->waitquiet(50);
  term->type("e");
  // The planner itself ends with 0 after a save; the code 3 belongs to the driver alone.
  ASSERT_EQ(term->waitexit(), 0) << term->screen();
  EXPECT_EQ(lines("project.dat"),
            (std::vector<std::string>{"hGarden", daterecord({"", "", "", "", "26/12/30"}), "tOld",
                                      "wNobody", daterecord({"", "", "", "", "27/01/05"}),
                                      "tPlant the roses"}));
  // The backup holds the bytes from before the save, not a second copy of the new file.
  EXPECT_EQ(readfile("project.bak"), before);
}

// A text changed, written with "Write file and keep running", then changed
// again and written on the way out: each save writes what the form took,
// and the texts read on after a save are those just written.
TEST_F(TaskForms, TextChangedAgainAfterASaveInTheSameRun) {
  const std::string due = daterecord({"", "", "", "", "26/12/30"});
  writedat("hGarden\n" + due + "\ntOld\nwNobody\n");
  ASSERT_TRUE(plannerdriver::startplanner(*term, DUEBOOK_PATH, dir));
  // Runs one whole update, from the main menu and back towards it. The assertions return only from
  // the lambda, so the callers check that the main menu is there before they type on.
  auto updatedescription = [&](const std::string& text) {
    ASSERT_TRUE(openfirstproject()) << term->screen();
    term->type("4");
    ASSERT_TRUE(term->waitfor("Select a task")) << term->screen();
    term->waitquiet(50);
    term->type("1\r");
    ASSERT_TRUE(term->waitfor("Update a task")) << term->screen();
    ASSERT_TRUE(term->waitcursor(12, 22)) << term->screen();
    term->type(retype(DESC, text));
    ASSERT_TRUE(term->waitfor("Process a Project")) << term->screen();
    term->waitquiet(50);
    term->type("0");
  };
  updatedescription("First");
  ASSERT_TRUE(plannerdriver::atmainmenu(*term)) << term->screen();
  term->waitquiet(50);
  term->type("5");
  ASSERT_TRUE(term->waitfor("Done.")) << term->screen();
  // Answers the key wait after the save, so that the program goes back to its main menu and the
  // second update can begin.
  term->type(" ");
  EXPECT_EQ(readfile("project.dat"), "hGarden\n" + due + "\ntFirst\nwNobody\n");
  updatedescription("Second");
  ASSERT_TRUE(plannerdriver::atmainmenu(*term)) << term->screen();
  term->waitquiet(50);
  term->type("7");
  ASSERT_EQ(term->waitexit(), 0) << term->screen();
  EXPECT_EQ(readfile("project.dat"), "hGarden\n" + due + "\ntSecond\nwNobody\n");
  // The backup is the file of the first save and no longer the one the test started with: each
  // save moves the file it replaces into project.bak.
  EXPECT_EQ(readfile("project.bak"), "hGarden\n" + due + "\ntFirst\nwNobody\n");
}

}  // namespace
