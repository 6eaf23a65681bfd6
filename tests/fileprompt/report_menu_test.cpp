// A report that cannot be written, reached from the project menu of the
// planner itself: the planner carries on, and the change made before the
// report is still saved afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/harness/termharness.h"

namespace fs = std::filesystem;

namespace {

std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReportFromProjectMenu, UnwritableDestinationKeepsTheChangesForTheSave) {
  std::string pattern = (fs::temp_directory_path() / "reportmenu-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = fs::canonical(pattern);
  fs::create_directory(folder / "data");
  fs::create_directory(folder / "work");
  fs::create_directory(folder / "work" / "reports");  // a directory in the way of the report
  std::ofstream(folder / "data" / "project.dat") << "hWarehouse move\n";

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
  const std::string saved = readfile(folder / "data" / "project.dat");
  EXPECT_NE(saved.find("hOffice move\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("hWarehouse move\n"), std::string::npos) << saved;
  fs::remove_all(folder);
}

}  // namespace
