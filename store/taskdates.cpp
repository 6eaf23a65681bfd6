// The date rules of a task.
#include "store/taskdates.h"

namespace {

// Whether a date takes part in the due rules: a set date that reads as a
// date (its day number in day). A text that does not (hand-edited,
// "ab/cd/ef") has no distance to today, so it counts as unset rather than
// as due today.
bool datecounts(const char* date, DayNumber& day) { return dateisset(date) && textdaynumber(date, day); }

}  // namespace

bool taskdone(const Task* task) { return dateisset(task->ended); }

bool taskstarted(const Task* task) { return dateisset(task->started); }

const char* scheduledstart(const Task* task, DayNumber& day) {
  if (taskstarted(task) || !datecounts(task->schedstart, day)) return nullptr;
  return task->schedstart;
}

const char* scheduledstart(const Task* task) {
  DayNumber ignored;
  return scheduledstart(task, ignored);
}

// The current date due, when there is one, decides over the original one.
const char* duedate(const Task* task, DayNumber& day) {
  if (datecounts(task->curdue, day)) return task->curdue;
  if (datecounts(task->origdue, day)) return task->origdue;
  return nullptr;
}

const char* duedate(const Task* task) {
  DayNumber ignored;
  return duedate(task, ignored);
}

const char* shownduedate(const Task* task) {
  return dateisset(task->curdue) ? task->curdue : task->origdue;
}

bool dateby(const char* date, const char* limit) { return datecompare(date, limit) <= 0; }

bool taskisdue(const Task* task, const char* limit) {
  if (taskdone(task)) return false;
  const char* start = scheduledstart(task);
  if (start != nullptr && dateby(start, limit)) return true;
  const char* due = duedate(task);
  return due != nullptr && dateby(due, limit);
}
