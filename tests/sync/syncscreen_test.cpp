// The planner on a data folder whose project.syn names a vdir, as a user
// sees it: a to-do added in the folder is a task at once, and a task added
// in the forms reaches the folder with the save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sync/icalitem.h"
#include "tests/planner/plannertest.h"
#include "tests/support/plannerdriver.h"

namespace {

using namespace plannertest;

const std::string blank(8, ' ');

class PlannerSync : public PlannerTest {
 protected:
  // A project of one task, synced once with an empty vdir.
  void SetUp() override {
    fs::create_directories(vdir);
    writedata("hGarden\nd" + blank + blank + "27/01/10" + blank + "27/01/10" + "00\ntWater the roses\n");
    const DetachedRun run = rundetached({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, "--sync", vdir.string()});
    ASSERT_EQ(run.exitcode, 0) << run.err;
    ASSERT_TRUE(fs::exists(folder / "project.syn"));
  }

  // The summaries of the vdir's items, read back through libical.
  std::vector<std::string> summaries() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(vdir)) {
      IcalPtr calendar = parsecalendar(readfile(entry.path()));
      icalcomponent* todo = calendar ? todoof(calendar.get()) : nullptr;
      if (todo != nullptr && icalcomponent_get_summary(todo) != nullptr) found.emplace_back(icalcomponent_get_summary(todo));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  testfiles::ScratchFolder vdirs{"duebook-vdir"};
  const fs::path vdir = vdirs / "tasks";
};

TEST_F(PlannerSync, ATodoAddedInTheFolderIsAProjectAndTaskAtStart) {
  writefile(vdir / "phone.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VTODO\r\nUID:phone-1\r\n"
            "SUMMARY:Buy compost\r\nDUE;VALUE=DATE:20270104\r\nCATEGORIES:Errands\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  startatmenu();
  // Saved before the main menu, so that the state is never ahead of the file.
  EXPECT_NE(data().find("hErrands\nd" + blank + blank + "27/01/04" + blank + "27/01/04" + "00\ntBuy compost\n"),
            std::string::npos)
      << data();
  term.type("2");
  ASSERT_TRUE(term.waitrow(3, "Select a Project")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(textat(term, 7, 8, 6), "Garden") << term.screen();
  EXPECT_EQ(textat(term, 8, 8, 7), "Errands") << term.screen();
  EXPECT_EQ(textat(term, 8, 49, 20), "     1      1      0") << term.screen();
  term.type("\x1b");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  term.type("q");
  term.waitquiet();
}

TEST_F(PlannerSync, ATaskAddedInTheFormsReachesTheFolderWithTheSave) {
  start();
  ASSERT_TRUE(plannerdriver::openproject(term)) << term.screen();
  term.type("3");
  ASSERT_TRUE(term.waitfor("Add a new task")) << term.screen();
  ASSERT_TRUE(term.waitcursor(12, 22)) << term.screen();
  term.type("\r\r\r\r2 weeks\rPlant the tulips\x11");
  term.waitquiet();
  term.type("\x11");
  ASSERT_TRUE(term.waitfor("Process a Project")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(summaries(), std::vector<std::string>{"Water the roses"}) << "synced before the save";
  term.type("e");
  ASSERT_EQ(term.waitexit(), 0) << term.screen();
  EXPECT_EQ(summaries(), (std::vector<std::string>{"Plant the tulips", "Water the roses"}));
  // A second sync finds both sides in step.
  const DetachedRun again = rundetached({DUEBOOK_PATH, "--sync", vdir.string()});
  EXPECT_EQ(again.exitcode, 0) << again.err;
  EXPECT_EQ(again.out, "");
}

// A project.syn that cannot be read is said at the start, with a key
// wait, and the planner goes on to its menus without a sync; it was left
// out without a word.
TEST_F(PlannerSync, AStateThatCannotBeReadIsSaidAtTheStart) {
  fs::remove(folder / "project.syn");
  fs::create_directory(folder / "project.syn");
  start();
  ASSERT_TRUE(term.waitfor("*** WARNING *** Sync: ")) << term.screen();
  ASSERT_TRUE(term.waitfor("Press any key")) << term.screen();
  EXPECT_NE(term.output().find((folder / "project.syn").string() + ": Is a directory"), std::string::npos)
      << term.screen();
  term.type(" ");
  ASSERT_TRUE(atmainmenu()) << term.screen();
  term.type("q");
  term.waitquiet();
}

}  // namespace
