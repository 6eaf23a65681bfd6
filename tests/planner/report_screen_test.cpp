// The report's destinations through the prompt: the print spooler, the
// terminal, a file, and destinations that cannot be opened, after which the
// program goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

using testfiles::readfile;

class ReportScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder / "work");
    fs::create_directory(folder / "work" / "sub");
    // The programs' PATH holds only this folder, with date, and
    // lp is there only when a test puts a stand-in for it.
    fs::create_directory(folder / "bin");
    fs::create_symlink(fs::path("/bin/date"), folder / "bin" / "date");
  }

  // A stand-in for the spooler that keeps what it is given.
  void fakespooler(int exitcode = 0, bool reads = true) {
    fs::path lp = folder / "bin" / "lp";
    std::ofstream script(lp);
    script << "#!/bin/sh\n";
    if (reads) script << "/bin/cat > \"" << (folder / "printed").string() << "\"\n";
    script << "exit " << exitcode << "\n";
    script.close();
    fs::permissions(lp, fs::perms::owner_all);
  }
  void start(const std::vector<std::string>& arguments = {}) {
    std::string path = "PATH=" + (folder / "bin").string();
    std::vector<std::string> argv = {FIXEDTIME_PATH, plannerdriver::fixedmoment, REPORTPROBE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(term.start(argv, {path}, (folder / "work").string()));
    ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
    ASSERT_TRUE(term.waitquiet());
  }
  void expectback() {
    EXPECT_TRUE(term.waitrow(1, "BACK")) << term.screen();
    EXPECT_EQ(term.waitexit(), 0);
  }

  testfiles::ScratchFolder scratch{"report"};
  const fs::path folder = scratch.path();
  TermHarness term;
};

TEST_F(ReportScreen, PrinterIsTheDefaultAndGoesToTheSpooler) {
  fakespooler();
  start();
  EXPECT_EQ(term.row(5).substr(41, 11), "Report file");
  EXPECT_EQ(term.row(3).substr(41, 15), "DUEBOOK Program");
  for (int column = 21; column <= 24; ++column) EXPECT_EQ(term.cell(17, column), U"prn "[column - 21]);
  term.type("\r");
  expectback();
  EXPECT_EQ(readfile(folder / "printed"), readfile(fs::path(REPORT_DATA) / "report-one.txt"));
}

TEST_F(ReportScreen, FileGetsTheReportBytes) {
  start();
  term.type("milestones.txt\r");
  expectback();
  EXPECT_EQ(readfile(folder / "work" / "milestones.txt"), readfile(fs::path(REPORT_DATA) / "report-one.txt"));
}

TEST_F(ReportScreen, ConsoleShowsTheReportAndWaitsForAKey) {
  start();
  term.type("con\r");
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  EXPECT_TRUE(term.waitfor("Project Report;  Project:  Warehouse move;  Date:  Dec 22, 2026;  Page:  1"))
      << term.screen();
  EXPECT_TRUE(term.waitfor("Design review                                      26/12/01 26/12/15 [ACTIVE]"))
      << term.screen();
  EXPECT_FALSE(term.waitfor("BACK", 300));
  term.type(" ");
  expectback();
}

// A report longer than a screen stops after each screenful; Esc shows the
// rest at once.
TEST_F(ReportScreen, LongReportOnTheConsolePausesAndEscSkipsToTheEnd) {
  start({"60"});
  term.type("con\r");
  ASSERT_TRUE(term.waitfor("-- more --")) << term.screen();
  EXPECT_FALSE(term.waitfor("Press any key to continue.", 300)) << "went on without a key";
  term.type(" ");
  ASSERT_TRUE(term.waitoutput("-- more --", term.output().find("-- more --") + 1)) << term.screen();
  term.type("\x1b");
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  const std::string& out = term.output();
  int pauses = 0;
  for (std::size_t at = out.find("-- more --"); at != std::string::npos; at = out.find("-- more --", at + 1))
    ++pauses;
  EXPECT_EQ(pauses, 2);
  term.type(" ");
  expectback();
}

// On a terminal taller than the planner's 25 rows the report scrolls
// within them: each "-- more --" is on row 25, the rows below stay blank,
// and a resize draws again from the screen model exactly what was shown.
TEST_F(ReportScreen, LongReportOnATallTerminalScrollsWithinTheScreensRows) {
  TermHarness tall(50, 80);
  ASSERT_TRUE(tall.start({FIXEDTIME_PATH, plannerdriver::fixedmoment, REPORTPROBE_PATH, "60"},
                         {"PATH=" + (folder / "bin").string()}, (folder / "work").string()));
  ASSERT_TRUE(tall.waitfor("Enter file name")) << tall.screen();
  ASSERT_TRUE(tall.waitquiet());
  tall.type("con\r");
  ASSERT_TRUE(tall.waitfor("-- more --")) << tall.screen();
  const std::size_t from = tall.output().size();
  tall.type(" ");
  ASSERT_TRUE(tall.waitoutput("-- more --", from)) << tall.screen();
  tall.waitquiet();
  EXPECT_TRUE(tall.waitrow(25, "-- more --")) << tall.screen();
  std::string shown;
  for (int row = 1; row <= 50; ++row) shown += tall.row(row) + "\n";
  std::string blank;
  for (int row = 26; row <= 50; ++row) blank += std::string(80, ' ') + "\n";
  EXPECT_EQ(shown.substr(25 * 81), blank) << shown;
  tall.forget();
  tall.resize(51, 80);
  ASSERT_TRUE(tall.waitfor("-- more --")) << tall.screen();
  tall.waitquiet();
  std::string redrawn;
  for (int row = 1; row <= 50; ++row) redrawn += tall.row(row) + "\n";
  EXPECT_EQ(redrawn, shown);
  tall.type("\x1b");
  ASSERT_TRUE(tall.waitfor("Press any key to continue.")) << tall.screen();
  tall.type(" ");
  EXPECT_TRUE(tall.waitrow(1, "BACK")) << tall.screen();
  EXPECT_EQ(tall.waitexit(), 0);
}

TEST_F(ReportScreen, GivingUpWritesNothing) {
  fakespooler();
  start();
  term.type("/\r");
  expectback();
  EXPECT_FALSE(fs::exists(folder / "printed"));
}

// Each destination that cannot be opened is reported; after a key the
// program carries on instead of ending.
TEST_F(ReportScreen, DestinationThatCannotBeOpenedReturns) {
  struct Case {
    const char* name;
    const char* keys;  // the entry, and the answer to the overwrite question
    const char* reason;
  } cases[] = {
      {"no spooler", "\r", "Can't open report file : No such file or directory"},
      {"a directory", "sub\ry", "Can't open report file : Is a directory"},
      {"a missing folder", "nosuch/report\r", "Can't open report file : No such file or directory"},
      {"a FIFO nobody reads", "pipe\ry", "Can't open report file : No such device or address"},
  };
  ASSERT_EQ(mkfifo((folder / "work" / "pipe").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TermHarness run;
    std::string path = "PATH=" + (folder / "bin").string();
    ASSERT_TRUE(run.start({FIXEDTIME_PATH, plannerdriver::fixedmoment, REPORTPROBE_PATH}, {path},
                          (folder / "work").string()));
    ASSERT_TRUE(run.waitfor("Enter file name")) << run.screen();
    ASSERT_TRUE(run.waitquiet());
    run.type(c.keys);
    EXPECT_TRUE(run.waitfor(c.reason)) << run.screen();
    EXPECT_FALSE(run.waitfor("BACK", 300));
    run.type(" ");
    EXPECT_TRUE(run.waitrow(1, "BACK")) << run.screen();
    EXPECT_EQ(run.waitexit(), 0);
  }
}

// A report that cannot be written whole (here a full device) is reported
// like one that cannot be opened, and the program goes on after a key.
TEST_F(ReportScreen, ReportThatCannotBeWrittenIsReported) {
  fs::create_symlink("/dev/full", folder / "work" / "full");
  start();
  term.type("full\ry");
  EXPECT_TRUE(term.waitfor("Can't write report file : No space left on device")) << term.screen();
  EXPECT_FALSE(term.waitfor("BACK", 300)) << "went on without a key";
  term.type(" ");
  expectback();
}

TEST_F(ReportScreen, FailingSpoolerIsReported) {
  fakespooler(1);
  start();
  term.type("\r");
  EXPECT_TRUE(term.waitfor("The print spooler lp failed")) << term.screen();
  term.type(" ");
  expectback();
}

// A spooler that ends without reading a report larger than a pipe holds:
// the broken pipe must not end the planner.
TEST_F(ReportScreen, SpoolerThatStopsReadingDoesNotEndTheProgram) {
  fakespooler(1, false);
  start({"3000"});
  term.type("\r");
  EXPECT_TRUE(term.waitfor("The print spooler lp failed")) << term.screen();
  term.type(" ");
  expectback();
}

}  // namespace
