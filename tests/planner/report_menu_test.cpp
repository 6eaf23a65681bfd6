// A report that cannot be written, reached from the project menu of the
// planner itself: the planner carries on, and the change made before the
// report is still saved afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

TEST(ReportFromProjectMenu, UnwritableDestinationKeepsTheChangesForTheSave) {
  const testfiles::ScratchFolder scratch("reportmenu");
  const fs::path& folder = scratch.path();
  fs::create_directory(folder / "data");
  fs::create_directory(folder / "work");
  fs::create_directory(folder / "work" / "reports");  // a directory in the way of the report
  testfiles::writefile(folder / "data" / "project.dat", "hWarehouse move\n");

  TermHarness term;
  ASSERT_TRUE(plannerdriver::startplanner(term, DUEBOOK_PATH, folder / "data", {}, plannerdriver::fixedmoment,
                                          (folder / "work").string()));
  ASSERT_TRUE(plannerdriver::atmainmenu(term)) << term.screen();
  term.type("3");
  ASSERT_TRUE(term.waitfor("Add a New Project")) << term.screen();
  term.type("Office move\r");
  ASSERT_TRUE(term.waitfor("Process a Project")) << term.screen();
  ASSERT_TRUE(term.waitquiet());

  term.type("5");
  ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  term.type("reports\r");
  ASSERT_TRUE(term.waitrow(20, "exsists")) << term.screen();
  term.type("y");
  ASSERT_TRUE(term.waitfor("Can't open report file : Is a directory")) << term.screen();
  term.type(" ");
  ASSERT_TRUE(term.waitfor("Process a Project")) << term.screen();
  ASSERT_TRUE(term.waitquiet());

  term.type("e");
  EXPECT_EQ(term.waitexit(), 0) << term.screen();
  const std::string saved = testfiles::readfile(folder / "data" / "project.dat");
  EXPECT_NE(saved.find("hOffice move\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("hWarehouse move\n"), std::string::npos) << saved;
}

}  // namespace

namespace {

// The report's file name is never one of the data folder's own files, by
// its name there, by a link to it, or as what project.dat links to: the
// prompt says so and asks again, before any overwrite question; another
// name is then taken as usual.
TEST(ReportFromProjectMenu, DataFilesAreRefusedAndAskedAgain) {
  const testfiles::ScratchFolder scratch("reportdata");
  const fs::path& folder = scratch.path();
  fs::create_directory(folder / "data");
  fs::create_directory(folder / "elsewhere");
  const std::string data = "hWarehouse move\n";
  testfiles::writefile(folder / "elsewhere" / "real.dat", data);
  fs::create_symlink(folder / "elsewhere" / "real.dat", folder / "data" / "project.dat");
  fs::create_symlink(folder / "data" / "project.dat", folder / "data" / "another.name");

  TermHarness term;
  ASSERT_TRUE(plannerdriver::startplanner(term, DUEBOOK_PATH, folder / "data", {}, plannerdriver::fixedmoment,
                                          (folder / "data").string()));
  ASSERT_TRUE(plannerdriver::atmainmenu(term)) << term.screen();
  term.type("2");
  ASSERT_TRUE(term.waitfor("Warehouse move")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  term.type("1\r");
  ASSERT_TRUE(term.waitfor("Process a Project")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  term.type("5");
  ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
  for (const std::string name : {"project.dat", "project.bak", "project.sav.2", "another.name",
                                 "../elsewhere/real.dat", "../data/project.lck"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(term.waitquiet());
    // The field is typed over: blanks cover the longer name before.
    term.type(name + std::string(30 - name.size(), ' ') + "\r");
    // The same message may still stand from the name before: the prompt
    // has answered once it is quiet again.
    ASSERT_TRUE(term.waitquiet());
    ASSERT_NE(term.row(20).find("That is one of the planner's data files."), std::string::npos) << term.screen();
    EXPECT_NE(term.screen().find("Enter file name"), std::string::npos) << term.screen();
  }
  ASSERT_TRUE(term.waitquiet());
  term.type("report.txt" + std::string(20, ' ') + "\r");
  ASSERT_TRUE(term.waitfor("Process a Project")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  EXPECT_TRUE(fs::exists(folder / "data" / "report.txt"));
  EXPECT_EQ(testfiles::readfile(folder / "elsewhere" / "real.dat"), data);
  EXPECT_FALSE(fs::exists(folder / "data" / "project.bak"));
  ASSERT_TRUE(term.waitquiet());
  term.type("q");
  term.waitexit();
}

}  // namespace
