// Projects and tasks in memory: record creation, the project list, and the
// date order of each project's tasks.
#include "store/records.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "calendar/daynum.h"

Project* projectlist = nullptr;
int16_t changed = 0;

namespace {

constexpr char unsetdate[9] = "        ";

void setdate(char (&date)[9], const char (&from)[9]) { std::memcpy(date, from, sizeof date); }

// The first set date of ended, curdue, origdue, started; else schedstart.
void makesortkey(Task* task) {
  setdate(task->sortkey, task->schedstart);
  if (dateisset(task->started)) setdate(task->sortkey, task->started);
  if (dateisset(task->origdue)) setdate(task->sortkey, task->origdue);
  if (dateisset(task->curdue)) setdate(task->sortkey, task->curdue);
  if (dateisset(task->ended)) setdate(task->sortkey, task->ended);
}

// The last task of the list, from the cached pointer when it is plausible.
Task* findlasttask(Project* project) {
  Task* last = project->lasttask;
  if (project->tasks == nullptr) return nullptr;
  if (last != nullptr && last->next == nullptr) return last;
  last = project->tasks;
  while (last->next != nullptr) last = last->next;
  return last;
}

}  // namespace

Task* newtaskrecord() {
  Task* task = new (std::nothrow) Task{};
  if (task == nullptr) nomemory();
  setdate(task->schedstart, unsetdate);
  setdate(task->started, unsetdate);
  setdate(task->ended, unsetdate);
  setdate(task->curdue, unsetdate);
  setdate(task->origdue, unsetdate);
  setdate(task->sortkey, unsetdate);
  return task;
}

Project* newprojectrecord() {
  Project* project = new (std::nothrow) Project{};
  if (project == nullptr) nomemory();
  return project;
}

void discardtask(Task* task) { delete task; }

void discardproject(Project* project) {
  Task* task = project->tasks;
  while (task != nullptr) {
    Task* next = task->next;
    discardtask(task);
    task = next;
  }
  delete project;
}

void pushproject(Project* project) {
  project->prev = nullptr;
  project->next = projectlist;
  if (projectlist != nullptr) projectlist->prev = project;
  projectlist = project;
}

void appendproject(Project* project) {
  project->next = nullptr;
  project->prev = nullptr;
  if (projectlist == nullptr) {
    projectlist = project;
    return;
  }
  Project* last = projectlist;
  while (last->next != nullptr) last = last->next;
  last->next = project;
  project->prev = last;
}

void removeproject(Project* project) {
  if (project->prev != nullptr)
    project->prev->next = project->next;
  else
    projectlist = project->next;
  if (project->next != nullptr) project->next->prev = project->prev;
  discardproject(project);
}

void clearprojects() {
  while (projectlist != nullptr) {
    Project* next = projectlist->next;
    discardproject(projectlist);
    projectlist = next;
  }
}

// The new task goes behind every task whose key orders before or equal to
// its own, so equal keys keep the order of insertion. The search runs from
// the end: a task that belongs last (every load of a file in order) costs
// one comparison.
void addtask(Project* project, Task* task) {
  makesortkey(task);
  Task* after = findlasttask(project);
  while (after != nullptr && datecompare(after->sortkey, task->sortkey) > 0) after = after->prev;

  task->prev = after;
  if (after != nullptr) {
    task->next = after->next;
    after->next = task;
  } else {
    task->next = project->tasks;
    project->tasks = task;
  }
  if (task->next != nullptr)
    task->next->prev = task;
  else
    project->lasttask = task;
}

// Adding tasks one by one puts each behind every task of a key ordering
// before or equal to its own: the result is the list merged with a stable
// sort of the new tasks. Sorting them first makes each addtask an append
// (or a short walk back past greater keys already in the list).
void addtasks(Project* project, std::span<Task* const> tasks) {
  for (Task* task : tasks) makesortkey(task);
  const auto before = [](const Task* a, const Task* b) { return datecompare(a->sortkey, b->sortkey) < 0; };
  if (std::is_sorted(tasks.begin(), tasks.end(), before)) {
    for (Task* task : tasks) addtask(project, task);
    return;
  }
  std::vector<Task*> sorted(tasks.begin(), tasks.end());
  std::stable_sort(sorted.begin(), sorted.end(), before);
  for (Task* task : sorted) addtask(project, task);
}

// The task keeps its own links; the caller owns it now.
void unlinktask(Project* project, Task* task) {
  if (task->prev != nullptr)
    task->prev->next = task->next;
  else
    project->tasks = task->next;
  if (task->next != nullptr)
    task->next->prev = task->prev;
  else
    project->lasttask = task->prev;
}
