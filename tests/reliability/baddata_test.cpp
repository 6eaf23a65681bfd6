// A data file with every kind of bad record, NUL bytes, a CR without LF and
// a line of 1 MB: the loader reports each bad record and skips it, keeps the
// rest, and a save writes a clean file that loads again without a report.
// Once in the process, for the exact reports, and once through duebook,
// which must survive it and save the clean file on exit-and-update.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/store/storetest.h"

namespace {

using namespace storetest;
using namespace std::string_literals;

constexpr std::size_t megabyte = 1 << 20;
constexpr std::size_t piece = 179;  // the longest record one read takes

const std::string dates = "d26/12/01        27/01/10        27/01/1010";

std::string badfile() {
  return "dBefore any project\n"
         "tText before any project\n"
         "wWait before any project\n"
         "hFirst\0hidden\n"s
         "tNo date yet\n"
         "wNo date yet\n"
         "d26/12/01\n"
         "\n"
         "xUnknown kind\n"
         "\0NUL first\n"s +
         dates + "\r\n" + "t" + std::string(megabyte, 'y') + "\n" +
         "wWait with a NUL\0after it\r\n"s
         "hSecond\r\n"
         "d short\n"
         "tLone CR\rinside\n"
         "hLast";
}

std::string report(const std::string& message, const std::string& record) {
  return message + "\n" + record + "\nRecord skipped.\n\n";
}

// The reports before the 1 MB line, in file order.
std::string reportsbefore() {
  return report("Date record sfound before first project", "dBefore any project") +
         report("Task record found before first project record", "tText before any project") +
         report("Wait record found before first project record", "wWait before any project") +
         report("Task record found with no corresponding Date Record", "tNo date yet") +
         report("Wait record found with no corresponding Date Record", "wNo date yet") +
         report("Date record is too short", "d26/12/01") + report("Invalid record type", "") +
         report("Invalid record type", "xUnknown kind") + report("Invalid record type", "\0NUL first"s);
}

// The 1 MB line after its first 179 characters: pieces of its own, each of
// no record kind.
std::string reportsoflongline() {
  std::string reports;
  for (std::size_t left = megabyte + 1 - piece; left > 0;) {
    const std::size_t length = left < piece ? left : piece;
    reports += report("Invalid record type", std::string(length, 'y'));
    left -= length;
  }
  return reports;
}

std::string reportsafter() {
  return report("Date record is too short", "d short") +
         // A lone CR ends a record as LF does.
         report("Task record found with no corresponding Date Record", "tLone CR") +
         report("Invalid record type", "inside");
}

const std::string cleanfile = "hFirst\n" + dates + "\nt" + std::string(59, 'y') + "\nwWait with a NUL\nhSecond\nhLast\n";

class BadData : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.usefordata();
    clearprojects();
  }
  void TearDown() override { clearprojects(); }

  // Loads with one key for the wait after the reports; what was shown.
  std::string load() {
    Keys keys(" ");
    Capture out;
    loaddata();
    const std::string shown = out.text();
    EXPECT_EQ(keys.unread(), 0u);
    return shown;
  }

  ScratchFolder folder;
};

TEST_F(BadData, EveryBadRecordIsReportedTheRestKeptAndTheSaveIsClean) {
  writefile(folder / "project.dat", badfile());
  const std::string shown = load();
  EXPECT_EQ(shown, reportsbefore() + reportsoflongline() + reportsafter() + "Press any key to continue." + hidecursor);
  EXPECT_EQ(changed, 1) << "skipped records make the file one to save";

  ASSERT_NE(projectlist, nullptr);
  EXPECT_STREQ(projectlist->name, "First");
  ASSERT_NE(projectlist->tasks, nullptr);
  EXPECT_EQ(projectlist->tasks->next, nullptr);
  EXPECT_EQ(std::string(taskdescription(projectlist->tasks)), std::string(59, 'y'));
  EXPECT_EQ(taskwaitingfor(projectlist->tasks), "Wait with a NUL");

  {
    Capture out;
    EXPECT_EQ(savedata(), 1);
  }
  EXPECT_EQ(readfile(folder / "project.dat"), cleanfile);
  EXPECT_EQ(readfile(folder / "project.bak"), badfile());

  Capture out;
  loaddata();
  EXPECT_EQ(out.text(), "") << "the saved file loads without a report and without a key wait";
  EXPECT_EQ(changed, 0);
}

// The program itself: all of it on the screen, a key, the main menu, then
// exit-and-update writes the clean file and keeps the bad one as backup.
TEST_F(BadData, DuebookSurvivesTheFileAndSavesItClean) {
  writefile(folder / "project.dat", badfile());
  TermHarness term;
  ASSERT_TRUE(plannerdriver::startplanner(term, DUEBOOK_PATH, folder.path(), {}, nullptr));
  ASSERT_TRUE(term.waitfor("Press any key to continue.", 60000)) << term.screen();
  term.waitquiet();
  EXPECT_NE(term.output().find("Invalid record type\r\n\0NUL first\r\nRecord skipped."s), std::string::npos);
  term.type(" ");
  ASSERT_TRUE(plannerdriver::atmainmenu(term)) << term.screen();
  term.waitquiet();
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0) << term.screen();
  EXPECT_EQ(readfile(folder / "project.dat"), cleanfile);
  EXPECT_EQ(readfile(folder / "project.bak"), badfile());
}

}  // namespace
