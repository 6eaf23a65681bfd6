// Projects and tasks in memory: record creation, the project list, and the
// date order of each project's tasks.
#include "store/records.h"

#include <algorithm>
#include <memory>

#include "calendar/daynum.h"

Project* projectlist = nullptr;
int16_t changed = 0;

namespace {

// Records of one type, made in blocks of many: no allocation per record,
// and a record never moves. A discarded record is kept, linked by next, for
// the next one; the blocks go when no record is left.
template <typename Record>
class RecordPool {
 public:
  // A record holding the fields of from, its links empty.
  Record* take(const Record& from) {
    Record* record = spare_;
    if (record != nullptr) {
      spare_ = record->next;
    } else {
      if (blocks_.empty() || used_ == blocksize) {
        blocks_.push_back(std::make_unique_for_overwrite<Record[]>(blocksize));
        used_ = 0;
      }
      record = &blocks_.back()[used_++];
    }
    ++live_;
    *record = from;
    record->next = record->prev = nullptr;
    return record;
  }

  void give(Record* record) {
    record->next = spare_;
    spare_ = record;
    if (--live_ == 0) {
      blocks_.clear();
      spare_ = nullptr;
    }
  }

 private:
  static constexpr std::size_t blocksize = 4096;
  std::vector<std::unique_ptr<Record[]>> blocks_;
  std::size_t used_ = 0;  // records taken from the last block
  Record* spare_ = nullptr;
  std::size_t live_ = 0;
};

// Never destroyed: records may still be discarded while the program ends.
RecordPool<Task>& tasks() {
  static auto* const pool = new RecordPool<Task>;
  return *pool;
}
RecordPool<Project>& projects() {
  static auto* const pool = new RecordPool<Project>;
  return *pool;
}

constexpr char unsetdate[9] = "        ";

// Links task into project's list before next (at the end when next is
// null); last is the task that stands before that place.
void linkbefore(Project* project, Task* task, Task* last, Task* next) {
  task->prev = last;
  task->next = next;
  if (last != nullptr)
    last->next = task;
  else
    project->tasks = task;
  if (next != nullptr) next->prev = task;
}

}  // namespace

// Made once, the dates set to unset.
const Task& emptytask() {
  static const Task empty = [] {
    Task task{};
    for (char* date : {task.schedstart, task.started, task.ended, task.curdue, task.origdue, task.sortkey})
      std::memcpy(date, unsetdate, sizeof unsetdate);
    return task;
  }();
  return empty;
}

Task* newtaskrecord() { return tasks().take(emptytask()); }

Task* copytaskrecord(const Task& from) { return tasks().take(from); }

Project* newprojectrecord() { return projects().take(Project{}); }

void discardtask(Task* task) { tasks().give(task); }

void discardproject(Project* project) {
  Task* task = project->tasks;
  while (task != nullptr) {
    Task* next = task->next;
    discardtask(task);
    task = next;
  }
  projects().give(project);
}

void discardprojects(Project* list) {
  while (list != nullptr) {
    Project* next = list->next;
    discardproject(list);
    list = next;
  }
}

void pushproject(Project* project) {
  project->prev = nullptr;
  project->next = projectlist;
  if (projectlist != nullptr) projectlist->prev = project;
  projectlist = project;
}

void appendto(Project*& list, Project*& last, Project* project) {
  project->prev = last;
  project->next = nullptr;
  if (last != nullptr)
    last->next = project;
  else
    list = project;
  last = project;
}

void appendproject(Project* project) {
  Project* last = projectlist;
  while (last != nullptr && last->next != nullptr) last = last->next;
  appendto(projectlist, last, project);
}

void unlinkproject(Project* project) {
  if (project->prev != nullptr)
    project->prev->next = project->next;
  else
    projectlist = project->next;
  if (project->next != nullptr) project->next->prev = project->prev;
}

void removeproject(Project* project) {
  unlinkproject(project);
  discardproject(project);
}

void insertproject(Project* project, Project* after) {
  if (after == nullptr) {
    pushproject(project);
    return;
  }
  project->prev = after;
  project->next = after->next;
  if (after->next != nullptr) after->next->prev = project;
  after->next = project;
}

void clearprojects() {
  discardprojects(projectlist);
  projectlist = nullptr;
}

void makesortkey(Task* task) {
  const char* key = task->schedstart;
  for (const char* date : {task->ended, task->curdue, task->origdue, task->started}) {
    if (dateisset(date)) {
      key = date;
      break;
    }
  }
  std::memcpy(task->sortkey, key, sizeof task->sortkey);
}

bool keybefore(const Task* a, const Task* b) { return datecompare(a->sortkey, b->sortkey) < 0; }

// Behind every task whose key orders before or equal to its own, so equal
// keys keep the order of insertion.
void addtask(Project* project, Task* task) {
  makesortkey(task);
  Task* last = nullptr;
  Task* next = project->tasks;
  while (next != nullptr && !keybefore(task, next)) {
    last = next;
    next = next->next;
  }
  linkbefore(project, task, last, next);
}

// Adding tasks one by one puts each behind every task of a key ordering
// before or equal to its own: the list merged with a stable sort of the
// new tasks, where the list's tasks come first among equal keys.
void sortbykey(std::vector<Task*>& tasks) {
  for (Task* task : tasks) makesortkey(task);
  // Every file the planner wrote is in order already.
  if (!std::is_sorted(tasks.begin(), tasks.end(), keybefore))
    std::stable_sort(tasks.begin(), tasks.end(), keybefore);
}

void addtasks(Project* project, std::vector<Task*>& added) {
  sortbykey(added);
  Task* last = nullptr;
  Task* next = project->tasks;
  for (Task* task : added) {
    while (next != nullptr && !keybefore(task, next)) {
      last = next;
      next = next->next;
    }
    linkbefore(project, task, last, next);
    last = task;
  }
}

// The task keeps its own links; the caller owns it now.
void unlinktask(Project* project, Task* task) {
  if (task->prev != nullptr)
    task->prev->next = task->next;
  else
    project->tasks = task->next;
  if (task->next != nullptr) task->next->prev = task->prev;
}

void inserttask(Project* project, Task* task, Task* after) {
  makesortkey(task);
  linkbefore(project, task, after, after != nullptr ? after->next : project->tasks);
}
