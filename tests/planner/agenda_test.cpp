// The week ahead at the listing menu ("N"): the open tasks overdue or due
// in the next seven days, sorted by date, on a cleared screen, paged, and
// a key back to the listing menu.
#include <string>
#include <vector>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

class WeekAhead : public PlannerTest {
 protected:
  void openlistmenu() {
    keys("1");
    ASSERT_TRUE(atlistmenu()) << term.screen();
  }
  bool atlistmenu() {
    return term.waitrow(8, "List Unfinished tasks") && term.waitrow(18, "Enter the number of your choice (0-4):") &&
           term.waitcursor(18, 58) && term.waitquiet();
  }
  // The lines of a text, without their line ends.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      out.push_back(text.substr(start, end - start));
    return out;
  }
};

// On 26/12/22: overdue by either due date, today, tomorrow (two projects
// on one day, in project order), later and the seventh day; the task one
// day beyond, a finished one, a scheduled start and a due text that is no
// date are left out. The same lines as duebook --agenda.
TEST_F(WeekAhead, SortedByDateOnAClearedScreenThenBackToTheListingMenu) {
  usefixture("agenda.dat");
  const std::vector<std::string> expected = lines(readfile(fs::path(PLANNER_FIXTURES) / "agenda-7.txt"));
  ASSERT_EQ(expected.size(), 7u);
  startatmenu();
  for (const char* key : {"N", "n"}) {
    SCOPED_TRACE(key);
    openlistmenu();
    term.type(key);
    ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
    term.waitquiet();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(term.row(int(i) + 1), padded(expected[i])) << term.screen();
    EXPECT_EQ(term.row(8), std::string(80, ' '));
    EXPECT_EQ(textat(term, 9, 1, 25), "Press any key to continue");
    EXPECT_EQ(term.row(1).substr(0, 26), "26/12/19  3 days overdue  ");
    keys(" ");
    EXPECT_TRUE(atlistmenu()) << term.screen();
    keys("0");
    ASSERT_TRUE(atmainmenu()) << term.screen();
  }
}

TEST_F(WeekAhead, NothingDueSaysSo) {
  usefixture("three.dat");  // due in 19 to 21 days
  startatmenu();
  openlistmenu();
  term.type("n");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(term.row(1), padded("No open task is overdue or due in the next 7 days."));
  keys(" ");
  EXPECT_TRUE(atlistmenu()) << term.screen();
}

// More lines than a screen holds pause with "-- more --"; a key goes on.
TEST_F(WeekAhead, LongListsArePaged) {
  std::string data = "hMany\n";
  for (int i = 1; i <= 30; ++i) {
    char record[64];
    std::snprintf(record, sizeof record, "d                26/12/22                00\ntDue today %02d\n", i);
    data += record;
  }
  writedata(data);
  startatmenu();
  openlistmenu();
  term.type("N");
  ASSERT_TRUE(term.waitfor("-- more --")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(term.row(1), padded("26/12/22  today  Many  Due today 01"));
  EXPECT_EQ(term.row(23), padded("26/12/22  today  Many  Due today 23"));
  EXPECT_EQ(written().find("Due today 24"), std::string::npos);
  term.type(" ");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  term.waitquiet();
  EXPECT_NE(written().find("26/12/22  today  Many  Due today 30\n"), std::string::npos);
  keys(" ");
  EXPECT_TRUE(atlistmenu()) << term.screen();
}

}  // namespace
}  // namespace plannertest
