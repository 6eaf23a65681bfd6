// Task order within a project: the sort key, date order through the
// century window, insertion order among equal keys, and unlinking.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/nomemory.h"
#include "calendar/daynum.h"
#include "tests/store/storetest.h"

namespace {

struct Dates {
  const char* schedstart;
  const char* started;
  const char* ended;
  const char* curdue;
  const char* origdue;
};

Task* maketask(const Dates& d, const char* description = "") {
  Task* task = newtaskrecord();
  std::memcpy(task->schedstart, d.schedstart, 9);
  std::memcpy(task->started, d.started, 9);
  std::memcpy(task->ended, d.ended, 9);
  std::memcpy(task->curdue, d.curdue, 9);
  std::memcpy(task->origdue, d.origdue, 9);
  setdescription(task, description);
  return task;
}

constexpr const char* U = "        ";

// A task ordered by one due date, named for the checks.
Task* due(const char* date, const char* name) { return maketask({U, U, U, date, U}, name); }

// The descriptions in list order, after checking the links both ways and
// the order of the keys.
std::string order(const Project& project) {
  std::string names;
  const Task* prev = nullptr;
  for (const Task* t = project.tasks; t != nullptr; t = t->next) {
    EXPECT_EQ(t->prev, prev) << "broken prev link at " << taskdescription(t);
    if (prev != nullptr) {
      EXPECT_LE(datecompare(prev->sortkey, t->sortkey), 0) << "out of order at " << taskdescription(t);
    }
    if (!names.empty()) names += ' ';
    names += taskdescription(t);
    prev = t;
  }
  return names;
}

class Records : public ::testing::Test {
 protected:
  void TearDown() override { discardproject(project); }
  Project* project = newprojectrecord();
};

TEST(SortKey, IsTheFirstSetDateOfEndedCurdueOrigdueStartedSchedstart) {
  struct Case {
    Dates dates;
    const char* key;
  } cases[] = {
      {{U, U, U, U, U}, U},
      {{"89/11/01", U, U, U, U}, "89/11/01"},
      {{"89/11/01", "89/11/05", U, U, U}, "89/11/05"},
      {{"89/11/01", "89/11/05", U, U, "89/11/30"}, "89/11/30"},
      {{"89/11/01", "89/11/05", U, "89/12/15", "89/11/30"}, "89/12/15"},
      {{"89/11/01", "89/11/05", "89/12/01", "89/12/15", "89/11/30"}, "89/12/01"},
      {{U, U, "90/01/02", "89/12/15", U}, "90/01/02"},
  };
  for (const Case& c : cases) {
    Project* project = newprojectrecord();
    Task* task = maketask(c.dates);
    addtask(project, task);
    EXPECT_STREQ(task->sortkey, c.key) << "schedstart " << c.dates.schedstart << " started " << c.dates.started;
    discardproject(project);
  }
}

TEST_F(Records, FirstTaskOfAnEmptyListHasNoNeighbours) {
  Task* only = due("89/12/15", "only");
  addtask(project, only);
  EXPECT_EQ(project->tasks, only);
  EXPECT_EQ(only->next, nullptr);
  EXPECT_EQ(only->prev, nullptr);
  EXPECT_EQ(order(*project), "only");
}

TEST_F(Records, OrdersByDateThroughTheCenturyWindowUnsetFirstEqualKeysInInsertionOrder) {
  struct Step {
    const char* date;
    const char* name;
    const char* orderafter;
  } steps[] = {
      {"00/01/05", "y2k", "y2k"},
      {"99/12/20", "dec99", "dec99 y2k"},
      {"26/12/22", "late", "dec99 y2k late"},
      {U, "unset", "unset dec99 y2k late"},
      {"00/01/05", "y2k-b", "unset dec99 y2k y2k-b late"},
      {U, "unset-b", "unset unset-b dec99 y2k y2k-b late"},
      {"89/11/17", "early", "unset unset-b early dec99 y2k y2k-b late"},
      {"00/01/05", "y2k-c", "unset unset-b early dec99 y2k y2k-b y2k-c late"},
  };
  for (const Step& s : steps) {
    addtask(project, due(s.date, s.name));
    EXPECT_EQ(order(*project), s.orderafter) << "after adding " << s.name;
  }
}

// A batch in any order, onto a list that already holds tasks, ends exactly
// as adding its tasks one by one: equal keys in the order given, after the
// equal keys already there.
TEST(AddTasks, BatchEndsAsAddingOneByOne) {
  const char* const keys[] = {U, "99/12/20", "00/01/05", "89/11/17", "26/12/22", "79/12/31", "80/01/01"};
  for (unsigned seed : {1u, 2u, 3u}) {
    Project* onebyone = newprojectrecord();
    Project* batch = newprojectrecord();
    std::vector<Task*> tasks;
    unsigned state = seed;
    for (int i = 0; i < 300; ++i) {
      state = state * 1103515245u + 12345u;
      const char* key = keys[(state >> 16) % 7];
      const std::string name = "t" + std::to_string(i);
      if (i < 20) {  // already in both lists before the batch
        addtask(onebyone, due(key, name.c_str()));
        addtask(batch, due(key, name.c_str()));
      } else {
        addtask(onebyone, due(key, name.c_str()));
        tasks.push_back(due(key, name.c_str()));
      }
    }
    addtasks(batch, tasks);
    EXPECT_EQ(order(*batch), order(*onebyone)) << "seed " << seed;
    discardproject(onebyone);
    discardproject(batch);
  }
}

// Keys that have no integer order (texts edited by hand, a blank-first
// text that is not eight blanks) mixed with dates and unset keys: the list
// is the stable sort of the tasks by datecompare of their keys, whether
// they come in one batch, in a batch in order, or one by one.
TEST(AddTasks, KeysThatAreNoDatesOrderAsTheirTexts) {
  const char* const keys[] = {U, "89/11/17", "ab/cd/ef", "00/01/05", " 1/02/03", "79/12/31", "hello!!!", "89/11/17"};
  unsigned state = 7;
  std::vector<std::pair<std::string, std::string>> expected;  // key, name
  for (int i = 0; i < 200; ++i) {
    state = state * 1103515245u + 12345u;
    expected.emplace_back(keys[(state >> 16) % 8], "t" + std::to_string(i));
  }
  const auto build = [](const std::vector<std::pair<std::string, std::string>>& from) {
    std::vector<Task*> tasks;
    // A scheduled start alone is the key as it stands, even blank-first.
    for (const auto& [key, name] : from) tasks.push_back(maketask({key.c_str(), U, U, U, U}, name.c_str()));
    return tasks;
  };
  Project* batch = newprojectrecord();
  std::vector<Task*> shuffled = build(expected);
  addtasks(batch, shuffled);
  Project* onebyone = newprojectrecord();
  for (Task* task : build(expected)) addtask(onebyone, task);

  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return datecompare(a.first.c_str(), b.first.c_str()) < 0; });
  std::string names;
  for (const auto& entry : expected) names += (names.empty() ? "" : " ") + entry.second;
  Project* inorder = newprojectrecord();
  std::vector<Task*> sorted = build(expected);
  addtasks(inorder, sorted);

  EXPECT_EQ(order(*batch), names);
  EXPECT_EQ(order(*onebyone), names);
  EXPECT_EQ(order(*inorder), names);
  for (Project* p : {batch, onebyone, inorder}) discardproject(p);
}

// Tasks discarded and made again reuse their room; a project's tasks all
// discarded give it back, and new tasks start afresh with every field empty.
TEST(TaskRecords, FreshAfterDiscardsAndReuse) {
  std::vector<Task*> tasks;
  for (int i = 0; i < 30000; ++i) tasks.push_back(due("89/11/17", "some text"));
  for (std::size_t i = 0; i < tasks.size(); i += 2) discardtask(tasks[i]);
  for (std::size_t i = 0; i < tasks.size(); i += 2) {
    tasks[i] = newtaskrecord();
    EXPECT_EQ(std::string(tasks[i]->curdue), U);
    EXPECT_EQ(taskdescription(tasks[i]), "");
    EXPECT_EQ(tasks[i]->next, nullptr);
    EXPECT_EQ(tasks[i]->milestone, 0);
  }
  // Every record is distinct.
  std::vector<Task*> sorted = tasks;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  for (Task* task : tasks) discardtask(task);
  Task* again = newtaskrecord();
  EXPECT_EQ(std::string(again->sortkey), U);
  discardtask(again);
}

TEST_F(Records, UnlinkKeepsTheListWhole) {
  Task* a = due("89/01/01", "a");
  Task* b = due("89/02/01", "b");
  Task* c = due("89/03/01", "c");
  addtask(project, a);
  addtask(project, b);
  addtask(project, c);

  unlinktask(project, a);  // the first: b becomes first
  EXPECT_EQ(project->tasks, b);
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(a->next, b) << "an unlinked task keeps its own links";
  EXPECT_EQ(order(*project), "b c");

  unlinktask(project, c);  // the last: the next add must append after b
  EXPECT_EQ(order(*project), "b");
  Task* d = due("89/04/01", "d");
  addtask(project, d);
  EXPECT_EQ(order(*project), "b d");

  unlinktask(project, d);
  unlinktask(project, b);  // the only one: the list is empty
  EXPECT_EQ(project->tasks, nullptr);
  addtask(project, a);
  EXPECT_EQ(order(*project), "a");
  discardtask(b);
  discardtask(c);
  discardtask(d);
}

TEST_F(Records, UnlinkAndAddMovesATaskToItsNewPlace) {
  addtask(project, due("89/01/01", "a"));
  Task* b = due("89/02/01", "b");
  addtask(project, b);
  addtask(project, due("89/02/01", "b2"));
  addtask(project, due("89/03/01", "c"));

  // Key unchanged: behind the other tasks of equal key.
  unlinktask(project, b);
  addtask(project, b);
  EXPECT_EQ(order(*project), "a b2 b c");

  // Ended before everything: to the front, ordered by its end date.
  unlinktask(project, b);
  std::memcpy(b->ended, "88/12/31", 9);
  addtask(project, b);
  EXPECT_EQ(order(*project), "b a b2 c");

  // Moved past the end.
  unlinktask(project, b);
  std::memcpy(b->ended, "00/01/01", 9);
  addtask(project, b);
  EXPECT_EQ(order(*project), "a b2 c b");
}

TEST(ProjectList, PushAppendRemoveKeepTheLinks) {
  Project* a = newprojectrecord();
  Project* b = newprojectrecord();
  Project* c = newprojectrecord();
  std::strcpy(a->name, "a");
  std::strcpy(b->name, "b");
  std::strcpy(c->name, "c");
  appendproject(b);
  appendproject(c);
  pushproject(a);
  addtask(b, due("89/01/01", "t"));
  EXPECT_EQ(storetest::dump().substr(0, 8), "h a\nh b\n");
  removeproject(b);
  EXPECT_EQ(projectlist, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(c->next, nullptr);
  clearprojects();
  EXPECT_EQ(projectlist, nullptr);
}

// Unlinking a task and inserting it behind its former prev puts the list
// back as it was, also among tasks of equal key, where addtask would put
// it behind them all.
TEST_F(Records, InsertBehindTheFormerPrevRestoresTheExactPlace) {
  const struct {
    const char* taken;     // the task taken out
    const char* expected;  // the list after it went back behind its prev
  } cases[] = {
      {"first", "first middle last"},
      {"middle", "first middle last"},
      {"last", "first middle last"},
  };
  for (const auto& row : cases) {
    Project* list = newprojectrecord();
    for (const char* name : {"first", "middle", "last"}) addtask(list, maketask({U, U, U, U, U}, name));
    Task* taken = list->tasks;
    while (taskdescription(taken) != row.taken) taken = taken->next;
    Task* after = taken->prev;
    unlinktask(list, taken);
    std::memset(taken->sortkey, 'x', 8);  // set anew by the insert
    inserttask(list, taken, after);
    EXPECT_EQ(order(*list), row.expected) << row.taken;
    EXPECT_EQ(std::string(taken->sortkey), U) << row.taken;
    discardproject(list);
  }
}

TEST_F(Records, InsertIntoAnEmptyListMakesTheOnlyTask) {
  Task* only = due("89/01/01", "only");
  inserttask(project, only, nullptr);
  EXPECT_EQ(project->tasks, only);
  EXPECT_EQ(only->next, nullptr);
  EXPECT_EQ(order(*project), "only");
}

// A project unlinked (not discarded) and inserted behind its former prev
// stands where it stood: first, between two, last.
TEST(ProjectList, UnlinkAndInsertBehindThePrevPutsAProjectBack) {
  for (const char* taken : {"a", "b", "c"}) {
    for (const char* name : {"a", "b", "c"}) {
      Project* project = newprojectrecord();
      std::strcpy(project->name, name);
      appendproject(project);
    }
    Project* project = projectlist;
    while (projectname(project) != taken) project = project->next;
    Project* after = project->prev;
    addtask(project, due("89/01/01", "kept"));
    unlinkproject(project);
    EXPECT_EQ(storetest::dump().find(std::string("h ") + taken), std::string::npos) << taken;
    EXPECT_EQ(taskdescription(project->tasks), "kept") << "the caller owns it with its tasks";
    insertproject(project, after);
    std::string names;
    const Project* prev = nullptr;
    for (const Project* p = projectlist; p != nullptr; p = p->next) {
      EXPECT_EQ(p->prev, prev) << taken;
      names += projectname(p);
      prev = p;
    }
    EXPECT_EQ(names, "abc") << taken;
    clearprojects();
  }
}

TEST(NoMemory, ClearsTheScreenSaysSoAndEndsWithCodeOneEvenWithChanges) {
  storetest::ScratchFolder folder;
  const auto out = folder / "out";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    changed = 1;
    nomemory();
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = storetest::readfile(out);
  EXPECT_NE(text.find("\x1b[2J"), std::string::npos) << "the screen was not cleared";
  EXPECT_EQ(storetest::aftercls(text), "*** ERROR *** Out of memory\nAborting program\n");
}

}  // namespace
