// A report that cannot be written, reached from the project menu of the
// planner itself: the planner carries on, and the change made before the
// report is still saved afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/harness/termharness.h"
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
  ASSERT_TRUE(term.start({FIXEDTIME_PATH, "2026-12-22 12:00:00", DUEBOOK_PATH},
                         {"ORG_DATA=" + (folder / "data").string()}, (folder / "work").string()));
  ASSERT_TRUE(term.waitfor("Main Menu")) << term.screen();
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
