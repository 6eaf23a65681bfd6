// The three-way merge of project lists by records.
#include "store/merge.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/recordformat.h"

namespace {

using TaskCounts = std::unordered_map<std::string, int>;
// A project's name and how many projects of that name stand before it.
using PairKeys = std::unordered_map<std::string, Project*>;

// A text of blanks only is not written, and so reads back as empty.
std::string_view filetext(std::string_view text) { return notext(text) ? std::string_view{} : text; }

TaskCounts counttasks(const Project* project) {
  TaskCounts counts;
  if (project == nullptr) return counts;
  for (const Task* task = project->tasks; task != nullptr; task = task->next) ++counts[taskkey(*task)];
  return counts;
}

// seen counts the projects of each name met so far in the same list.
std::string pairkey(const Project* project, std::unordered_map<std::string, int>& seen) {
  std::string name(projectname(project));
  const int index = seen[name]++;
  return name + '\0' + std::to_string(index);
}

PairKeys pairkeys(Project* list) {
  PairKeys keys;
  std::unordered_map<std::string, int> seen;
  for (Project* project = list; project != nullptr; project = project->next)
    keys.emplace(pairkey(project, seen), project);
  return keys;
}

Project* lookup(const PairKeys& keys, const std::string& key) {
  const auto found = keys.find(key);
  return found == keys.end() ? nullptr : found->second;
}

bool sametasks(const Project* a, const Project* b) { return counttasks(a) == counttasks(b); }

// True, with its count taken down by one, when counts still holds the task.
bool takecount(TaskCounts& counts, const Task& task) {
  const auto found = counts.find(taskkey(task));
  if (found == counts.end() || found->second <= 0) return false;
  --found->second;
  return true;
}

// The tasks of theirs, less those the base had and ours no longer has,
// plus those ours has and the base had not, become the tasks of into (the
// record of ours). Every task record left over is discarded.
void mergetasks(Project* into, const Project* base, Project* theirs) {
  TaskCounts unmatched = counttasks(base);  // base tasks ours has not (yet) matched

  std::vector<Task*> added;
  Task* task = into->tasks;
  while (task != nullptr) {
    Task* next = task->next;
    if (takecount(unmatched, *task))
      discardtask(task);
    else
      added.push_back(task);
    task = next;
  }
  into->tasks = nullptr;

  // What is still unmatched is what ours removed: take it out of theirs,
  // as far as theirs still has it.
  task = theirs->tasks;
  while (task != nullptr) {
    Task* next = task->next;
    if (takecount(unmatched, *task)) {
      unlinktask(theirs, task);
      discardtask(task);
    }
    task = next;
  }

  into->tasks = theirs->tasks;
  theirs->tasks = nullptr;
  for (Task* moved : added) moved->next = moved->prev = nullptr;
  addtasks(into, added);
}

}  // namespace

std::string taskkey(const Task& task) {
  std::string key;
  key.reserve(48 + 2 * TASKTEXTMAX);
  appenddates(key, task);
  key.append(filetext(taskdescription(&task)));
  key += '\0';
  key.append(filetext(taskwaitingfor(&task)));
  return key;
}

bool sametask(const Task& a, const Task& b) {
  const auto samedate = [](const char (&x)[9], const char (&y)[9]) { return std::memcmp(x, y, 8) == 0; };
  return samedate(a.started, b.started) && samedate(a.ended, b.ended) && samedate(a.curdue, b.curdue) &&
         samedate(a.schedstart, b.schedstart) && samedate(a.origdue, b.origdue) &&
         (a.milestone != 0) == (b.milestone != 0) && (a.critical != 0) == (b.critical != 0) &&
         filetext(taskdescription(&a)) == filetext(taskdescription(&b)) &&
         filetext(taskwaitingfor(&a)) == filetext(taskwaitingfor(&b));
}

Project* mergeprojects(Project* base, Project* ours, Project* theirs, const Project* keep) {
  const PairKeys basekeys = pairkeys(base);
  const PairKeys ourkeys = pairkeys(ours);
  const PairKeys theirkeys = pairkeys(theirs);

  std::vector<Project*> discards;  // records of ours and theirs left out of the result

  // The file's projects, in the file's order.
  std::vector<Project*> fileorder;
  std::unordered_map<std::string, int> seen;
  for (Project* their = theirs; their != nullptr; their = their->next) {
    const std::string key = pairkey(their, seen);
    const Project* inbase = lookup(basekeys, key);
    Project* our = lookup(ourkeys, key);
    if (our != nullptr) {
      mergetasks(our, inbase, their);
      fileorder.push_back(our);
      discards.push_back(their);
    } else if (inbase != nullptr && sametasks(their, inbase)) {
      discards.push_back(their);  // deleted here, left as it was there
    } else {
      fileorder.push_back(their);  // added there, or deleted here and changed there
    }
  }

  // Projects of ours the file has not: added here first; deleted there but
  // changed here (or open on the screen) after the project of ours before it.
  std::vector<Project*> front;
  std::unordered_map<Project*, std::vector<Project*>> after;  // null: start of the file's part
  Project* anchor = nullptr;
  seen.clear();
  for (Project* our = ours; our != nullptr; our = our->next) {
    const std::string key = pairkey(our, seen);
    if (lookup(theirkeys, key) != nullptr) {
      anchor = our;
      continue;
    }
    const Project* inbase = lookup(basekeys, key);
    if (inbase == nullptr) {
      front.push_back(our);
    } else if (our == keep || !sametasks(our, inbase)) {
      after[anchor].push_back(our);
    } else {
      discards.push_back(our);
    }
  }

  std::vector<Project*> result = front;
  const auto follow = [&](Project* from) {
    const auto found = after.find(from);
    if (found != after.end()) result.insert(result.end(), found->second.begin(), found->second.end());
  };
  follow(nullptr);
  for (Project* project : fileorder) {
    result.push_back(project);
    follow(project);
  }

  // The base goes whole, the records left out with the tasks they still
  // hold; what stays is linked anew in the result's order.
  discardprojects(base);
  for (Project* project : discards) {
    project->next = project->prev = nullptr;
    discardproject(project);
  }
  Project* head = nullptr;
  Project* last = nullptr;
  for (Project* project : result) appendto(head, last, project);
  return head;
}
