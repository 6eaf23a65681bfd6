// The task date rules: the pending start, the due date that decides, and due
// by a day, as one table of tasks against a limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/taskdates.h"

namespace {

// Eight blanks stand for an unset date. With its closing null the string is nine bytes, the size
// that maketask copies.
constexpr const char* U = "        ";

struct Case {
  const char* name;
  const char* schedstart;
  const char* started;
  const char* ended;
  const char* origdue;
  const char* curdue;
  const char* limit;
  const char* start;  // scheduledstart, nullptr for none
  const char* due;    // duedate, nullptr for none
  bool isdue;
};

// Years have two digits, so the rules cannot compare dates as plain text: 99/12/20 is due on
// 26/12/22 although "99" sorts after "26", and 00/01/05 is not yet due on 99/12/31 although "00"
// sorts before "99".
const Case cases[] = {
    {"nothing set", U, U, U, U, U, "26/12/22", nullptr, nullptr, false},
    {"current due ahead decides over original passed", U, U, U, "26/12/01", "26/12/23", "26/12/22",
     nullptr, "26/12/23", false},
    {"current due passed decides over original ahead", U, U, U, "27/01/01", "26/12/21", "26/12/22",
     nullptr, "26/12/21", true},
    {"original alone", U, U, U, "26/12/22", U, "26/12/22", nullptr, "26/12/22", true},
    {"start on the limit", "26/12/22", U, U, U, U, "26/12/22", "26/12/22", nullptr, true},
    {"start a day after the limit", "26/12/23", U, U, U, U, "26/12/22", "26/12/23", nullptr, false},
    {"started: the start no longer counts", "26/12/01", "26/12/02", U, U, U, "26/12/22", nullptr,
     nullptr, false},
    {"started, due passed", "26/12/01", "26/12/02", U, U, "26/12/10", "26/12/22", nullptr,
     "26/12/10", true},
    {"done with every date passed", "26/12/01", U, "26/12/05", "26/12/02", "26/12/03", "26/12/22",
     "26/12/01", "26/12/03", false},
    {"due last century", U, U, U, U, "99/12/20", "26/12/22", nullptr, "99/12/20", true},
    {"due in 2000 against a limit in 1999", U, U, U, U, "00/01/05", "99/12/31", nullptr, "00/01/05",
     false},
    {"a current due that is no date counts as unset: the original decides", U, U, U, "26/12/23",
     "ab/cd/ef", "26/12/22", nullptr, "26/12/23", false},
    {"no date in either due field is never due", U, U, U, "ab/cd/ef", "x       ", "26/12/22", nullptr,
     nullptr, false},
    {"a start that is no date is never due", "zz/zz/zz", U, U, U, U, "26/12/22", nullptr, nullptr,
     false},
};

Task maketask(const Case& c) {
  // Zeroing the task first leaves nothing undefined in the fields that the copies below do not
  // set.
  Task task{};
  // Nine bytes are eight characters and the null, so a date in the table must be exactly eight
  // characters long; that is why the lone x is filled up with blanks.
  std::memcpy(task.schedstart, c.schedstart, 9);
  std::memcpy(task.started, c.started, 9);
  std::memcpy(task.ended, c.ended, 9);
  std::memcpy(task.origdue, c.origdue, 9);
  std::memcpy(task.curdue, c.curdue, 9);
  return task;
}

// Gives a missing date as a word, so that a nullptr compares and prints like any other result.
// Exactly eight characters are read from a date that is there.
std::string text(const char* date) { return date == nullptr ? "none" : std::string(date, 8); }

TEST(TaskDates, RulesTable) {
  for (const Case& c : cases) {
    const Task task = maketask(c);
    EXPECT_EQ(text(scheduledstart(&task)), text(c.start)) << c.name;
    EXPECT_EQ(text(duedate(&task)), text(c.due)) << c.name;
    EXPECT_EQ(taskisdue(&task, c.limit), c.isdue) << c.name;
  }
}

}  // namespace
