// The three-way merge by records: a table of base, ours and theirs with the
// file the merge must give, the project of ours that must survive, and a
// property test over random edits of random data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/datafile.h"
#include "store/merge.h"
#include "store/recordformat.h"
#include "store/records.h"

namespace {

const std::string U = "        ";

// "h" records and tasks of the data file: a task with a current date due,
// a description and an empty waiting note (as read without a "w" record).
std::string h(const std::string& name) { return "h" + name + "\n"; }
std::string t(const std::string& description, const std::string& curdue) {
  return "d" + U + U + curdue + U + U + "00\n" + "t" + description + "\nw\n";
}

class Merge : public ::testing::Test {
 protected:
  void TearDown() override { clearprojects(); }

  // The records of a data file, as the loader takes them.
  Project* records(const std::string& text) {
    Project* list = nullptr;
    StoreReport report;
    buildprojects(text, list, report);
    EXPECT_TRUE(report.notes.empty()) << "fixture has bad records:\n" << text;
    return list;
  }
  // The data file the save writes for a list of records; takes the list.
  std::string filetext(Project* list) {
    const std::string text = formatrecords(list);
    projectlist = list;
    clearprojects();
    return text;
  }
};

struct MergeCase {
  const char* name;
  std::string base, ours, theirs, merged;
};

TEST_F(Merge, TableOfCasesGivesTheFileExpected) {
  const std::string a1 = t("a1", "26/01/01"), a2 = t("a2", "26/01/02"), a3 = t("a3", "26/01/03");
  const std::string b1 = t("b1", "26/02/01"), x1 = t("x1", "26/03/01"), x2 = t("x2", "26/03/02");
  const std::string a1ours = t("a1 by us", "26/01/01"), a1theirs = t("a1", "26/01/09");
  const MergeCase cases[] = {
      {"only ours changed", h("A") + a1, h("A") + a1 + a2, h("A") + a1, h("A") + a1 + a2},
      {"only theirs changed", h("A") + a1, h("A") + a1, h("A") + a1 + a3 + h("B"), h("A") + a1 + a3 + h("B")},
      {"both added tasks to one project", h("A") + a1, h("A") + a1 + a3, h("A") + a1 + a2,
       h("A") + a1 + a2 + a3},
      {"ours deleted a task theirs kept unchanged", h("A") + a1 + a2, h("A") + a2, h("A") + a1 + a2 + h("B"),
       h("A") + a2 + h("B")},
      {"theirs deleted a task ours kept unchanged", h("A") + a1 + a2, h("A") + a1 + a2 + a3, h("A") + a1,
       h("A") + a1 + a3},
      {"both deleted the same task", h("A") + a1 + a2, h("A") + a2, h("A") + a2, h("A") + a2},
      {"both edited the same task: both versions stay", h("A") + a1, h("A") + a1ours, h("A") + a1theirs,
       h("A") + a1ours + a1theirs},
      {"ours edited a task theirs deleted: the edit stays", h("A") + a1 + a2, h("A") + a1ours + a2, h("A") + a2,
       h("A") + a1ours + a2},
      {"project deleted by ours, changed by theirs: stays with theirs' tasks", h("A") + a1 + h("B") + b1,
       h("B") + b1, h("A") + a1 + a2 + h("B") + b1, h("A") + a1 + a2 + h("B") + b1},
      {"project deleted by theirs, changed by ours: stays with ours' tasks", h("A") + a1 + h("B") + b1,
       h("A") + a1 + a2 + h("B") + b1, h("B") + b1 + h("C"), h("A") + a1 + a2 + h("B") + b1 + h("C")},
      {"deleted by theirs, changed by ours, keeps its place after ours' project before it",
       h("B") + b1 + h("A") + a1 + h("X"), h("B") + b1 + h("A") + a1 + a2 + h("X"), h("X") + h("B") + b1,
       h("X") + h("B") + b1 + h("A") + a1 + a2},
      {"project deleted by ours, untouched by theirs: goes", h("A") + a1 + h("B") + b1, h("B") + b1,
       h("A") + a1 + h("B") + b1 + b1, h("B") + b1 + b1},
      {"project deleted by theirs, untouched by ours: goes", h("A") + a1 + h("B") + b1,
       h("A") + a1 + h("B") + b1 + x1, h("B") + b1, h("B") + b1 + x1},
      {"two projects of the same name pair up in order", h("X") + x1 + h("X") + x2, h("X") + x1 + a1 + h("X") + x2,
       h("X") + x1 + h("X") + x2 + a3, h("X") + a1 + x1 + h("X") + a3 + x2},
      {"the same task twice is two tasks", h("A") + a1 + a1, h("A") + a1, h("A") + a1 + a1 + a1, h("A") + a1 + a1},
      {"empty base: ours added first, then the file's", "", h("A") + a1, h("B") + b1, h("A") + a1 + h("B") + b1},
      {"empty base, both added a project of one name", "", h("A") + a1, h("A") + a2, h("A") + a1 + a2},
      {"projects ours added come first in its order, the others in the file's", h("A") + h("B"),
       h("N1") + h("N2") + h("A") + h("B"), h("B") + h("A") + a1, h("N1") + h("N2") + h("B") + h("A") + a1},
      {"both changed nothing", h("A") + a1, h("A") + a1, h("A") + a1, h("A") + a1},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Project* base = records(c.base);
    Project* ours = records(c.ours);
    Project* theirs = records(c.theirs);
    EXPECT_EQ(filetext(mergeprojects(base, ours, theirs, nullptr)), c.merged);
  }
}

// A text of blanks only reads back from the file as empty: a form's blank
// text is the same task as the file's empty one, not an edit that would
// keep the task theirs deleted.
TEST_F(Merge, BlankOnlyTextIsTheSameTaskAsAnEmptyOne) {
  Project* base = records(h("A") + t("", "26/01/01"));
  Project* ours = records(h("A") + t("", "26/01/01"));
  setdescription(ours->tasks, std::string(10, ' '));
  Project* theirs = records(h("A") + h("B"));
  EXPECT_EQ(filetext(mergeprojects(base, ours, theirs, nullptr)), h("A") + h("B"));
}

TEST_F(Merge, ProjectsOfOursStayTheSameRecordsAndTheOpenOneIsNeverRemoved) {
  const std::string a1 = t("a1", "26/01/01");
  Project* ours = records(h("A") + a1 + h("B") + a1);
  Project* a = ours;
  Project* b = ours->next;
  // Theirs deleted A, which ours left as it was: A would go, but it is open.
  Project* merged = mergeprojects(records(h("A") + a1 + h("B") + a1), ours, records(h("B") + a1 + a1), a);
  EXPECT_EQ(merged, a);
  EXPECT_EQ(merged->next, b);
  EXPECT_EQ(std::string(b->name), "B");
  EXPECT_EQ(filetext(merged), h("A") + a1 + h("B") + a1 + a1);

  // Without it open, A goes.
  EXPECT_EQ(filetext(mergeprojects(records(h("A") + a1 + h("B")), records(h("A") + a1 + h("B")),
                                   records(h("B")), nullptr)),
            h("B"));
}

// ---------------------------------------------------------------- random edits

const char* const names[] = {"Alpha", "Beta", "Gamma", "Beta"};
const char* const texts[] = {"dig", "sow", "water", "reap", ""};
const char* const dates[] = {"        ", "26/01/05", "26/01/09", "99/12/31", "00/01/01"};

class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

 private:
  std::mt19937 engine_;
};

Task* randomtask(Random& random) {
  Task* task = newtaskrecord();
  std::memcpy(task->curdue, random.pick(dates), 9);
  std::memcpy(task->ended, random.pick(dates), 9);
  setdescription(task, random.pick(texts));
  task->milestone = int16_t(random.below(2));
  return task;
}

Project* copylist(const Project* list) {
  Project* head = nullptr;
  Project* last = nullptr;
  for (const Project* p = list; p != nullptr; p = p->next) {
    Project* copy = newprojectrecord();
    std::memcpy(copy->name, p->name, sizeof copy->name);
    for (const Task* task = p->tasks; task != nullptr; task = task->next) {
      Task* clone = newtaskrecord();
      *clone = *task;
      clone->next = clone->prev = nullptr;
      addtask(copy, clone);
    }
    copy->prev = last;
    (last != nullptr ? last->next : head) = copy;
    last = copy;
  }
  return head;
}

int length(const Project* list) {
  int n = 0;
  for (; list != nullptr; list = list->next) ++n;
  return n;
}

Project* nth(Project* list, int n) {
  while (n-- > 0) list = list->next;
  return list;
}

// One edit as a planner or a sync partner makes it: a task added, removed
// or changed, a project added (at the front, as the planner does) or
// deleted.
void randomedit(Project*& list, Random& random) {
  const int count = length(list);
  const int kind = random.below(count == 0 ? 1 : 5);
  if (kind == 0) {
    Project* added = newprojectrecord();
    std::strcpy(added->name, random.pick(names));
    added->next = list;
    if (list != nullptr) list->prev = added;
    list = added;
    return;
  }
  Project* project = nth(list, random.below(count));
  if (kind == 1) {
    if (project->prev != nullptr) project->prev->next = project->next;
    else list = project->next;
    if (project->next != nullptr) project->next->prev = project->prev;
    discardproject(project);
    return;
  }
  Task* task = project->tasks;
  int tasks = 0;
  for (Task* each = task; each != nullptr; each = each->next) ++tasks;
  if (kind == 2 || tasks == 0) return addtask(project, randomtask(random));
  for (int n = random.below(tasks); n > 0; --n) task = task->next;
  unlinktask(project, task);
  if (kind == 3) return discardtask(task);
  setdescription(task, random.pick(texts));
  std::memcpy(task->curdue, random.pick(dates), 9);
  addtask(project, task);
}

// Counts of each task by project name: the pairing of projects of one name
// is by order, which a front insertion shifts, so the name is the unit.
using Census = std::map<std::pair<std::string, std::string>, int>;

Census census(const Project* list) {
  Census counts;
  for (const Project* p = list; p != nullptr; p = p->next)
    for (const Task* task = p->tasks; task != nullptr; task = task->next) ++counts[{p->name, taskkey(*task)}];
  return counts;
}

// Per project pair (name and place among those of the name): counts of base,
// ours and theirs.
std::map<std::pair<std::string, int>, Census> pairedcensus(const Project* list) {
  std::map<std::pair<std::string, int>, Census> result;
  std::map<std::string, int> seen;
  for (const Project* p = list; p != nullptr; p = p->next) {
    Census& counts = result[{p->name, seen[p->name]++}];
    for (const Task* task = p->tasks; task != nullptr; task = task->next) ++counts[{p->name, taskkey(*task)}];
  }
  return result;
}

int countof(const Census& counts, const std::pair<std::string, std::string>& key) {
  const auto found = counts.find(key);
  return found == counts.end() ? 0 : found->second;
}

TEST(MergeProperty, NothingAddedIsLostAndOnlyRemovalsTheOtherSideLeftAloneGo) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    Project* base = nullptr;
    for (int n = random.below(5); n > 0; --n) randomedit(base, random);
    for (int n = random.below(12); n > 0; --n) randomedit(base, random);
    Project* ours = copylist(base);
    Project* theirs = copylist(base);
    for (int n = random.below(6); n > 0; --n) randomedit(ours, random);
    for (int n = random.below(6); n > 0; --n) randomedit(theirs, random);

    // The least each task must keep, and the most it may have, by name.
    const auto b = pairedcensus(base), o = pairedcensus(ours), th = pairedcensus(theirs);
    std::map<std::pair<std::string, std::string>, int> least, most;
    std::set<std::pair<std::string, int>> pairs;
    for (const auto* side : {&b, &o, &th})
      for (const auto& [pair, counts] : *side) pairs.insert(pair);
    for (const auto& pair : pairs) {
      std::set<std::pair<std::string, std::string>> keys;
      for (const auto* side : {&b, &o, &th})
        if (side->count(pair)) for (const auto& [key, n] : side->at(pair)) keys.insert(key);
      for (const auto& key : keys) {
        const auto get = [&](const auto& side) { return side.count(pair) ? countof(side.at(pair), key) : 0; };
        const int inbase = get(b), inours = get(o), intheirs = get(th);
        least[key] += std::max(0, inours - inbase) + std::max(0, intheirs - inbase) +
                      std::min({inbase, inours, intheirs});
        most[key] += inours + intheirs;
      }
    }

    const int ourcount = length(ours);
    const Project* keep = ourcount == 0 ? nullptr : nth(ours, random.below(ourcount));
    Project* merged = mergeprojects(base, ours, theirs, keep);
    bool kept = keep == nullptr;
    for (const Project* p = merged; p != nullptr; p = p->next) {
      kept = kept || p == keep;
      EXPECT_EQ(p->next == nullptr || p->next->prev == p, true);
    }
    EXPECT_TRUE(kept) << "the open project was removed";

    const Census result = census(merged);
    for (const auto& [key, n] : least)
      EXPECT_GE(countof(result, key), n) << key.first << " lost a task";
    for (const auto& [key, n] : result)
      EXPECT_LE(n, most[key]) << key.first << " has a task neither side had";
    projectlist = merged;
    clearprojects();
  }
}

}  // namespace
