// The task forms: "Add a new task" and "Update a task" with its task list.
//
// Both forms share one layout (the task card's labels, editable fields where
// the card shows values) and one date check: every typed date goes through
// the date parser, and the form comes back, without clearing the screen,
// until every date is settled. Nothing reaches the project before the form
// is accepted, so Esc leaves no trace.
#include "planner/taskforms.h"

#include <cstring>
#include <span>
#include <string_view>

#include "calendar/dateparse.h"
#include "console/forms.h"
#include "console/screen.h"
#include "planner/chooser.h"
#include "store/taskdates.h"

namespace {

constexpr int DATEWIDTH = 30;  // a date entry: 30 characters in DATEENTRYSIZE bytes
constexpr int TEXTWIDTH = 59;  // description and waiting-for note, to column 80
constexpr int16_t LABELCOLUMN = 2;
constexpr int16_t FIELDCOLUMN = 22;

// The five date entries in the order of the form's rows.
enum DateEntry { SCHEDSTART, STARTED, ENDED, ORIGDUE, CURDUE, DATECOUNT };

constexpr const char* formlabels[] = {
    "Scheduled start:", "Date started:", "Date ended:",    "Original date due:", "Current date due:",
    "Description:",     "Waiting for:",  "Milestone?",     "Critical path?",
};
constexpr int16_t FIRSTFIELDROW = 12;  // the labels stand on rows 12 to 20

// What a form edits: the date entries it owns, and the texts and flags it
// is bound to (the new task's own, or the update form's copies).
struct TaskFormValues {
  char entries[DATECOUNT][DATEENTRYSIZE] = {};
  char* description = nullptr;  // 60 bytes, padded to 59 characters
  char* waitingfor = nullptr;   // 60 bytes, padded to 59 characters
  int16_t* milestone = nullptr;
  int16_t* critical = nullptr;
};

void copydate(char* to, const char* from) {
  std::memcpy(to, from, 8);
  to[8] = '\0';
}

void copytext(char* to, std::size_t size, const char* from) {
  const std::size_t length = strnlen(from, size - 1);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

void drawform(const Project* project, std::string_view title) {
  newscreen();
  showat(6, 26, "DUEBOOK PROGRAM");
  showat(8, 27, title);
  showat(10, 1, "PROJECT:");
  showat(10, 12, project->name);
  int16_t row = FIRSTFIELDROW;
  for (const char* label : formlabels) showat(row++, LABELCOLUMN, label);
}

// Shows and registers the nine task fields, editing from Scheduled start.
void showtaskfields(TaskFormValues& form) {
  for (int i = 0; i < DATECOUNT; ++i) {
    padright(form.entries[i], DATEWIDTH);
    textfield(int16_t(FIRSTFIELDROW + i), FIELDCOLUMN, form.entries[i]);
  }
  textfield(17, FIELDCOLUMN, form.description);
  textfield(18, FIELDCOLUMN, form.waitingfor);
  flagfield(19, FIELDCOLUMN, form.milestone);
  flagfield(20, FIELDCOLUMN, form.critical);
}

using DateParser = int16_t (*)(char* entry, char mode);

// One date: a blank first character clears it, anything else is parsed.
int16_t checkdate(char* entry, char mode, DateParser parse) {
  if (entry[0] == ' ') {
    std::memcpy(entry, "        ", 9);
    return 1;
  }
  return parse(entry, mode);
}

// Checks all five dates in their fixed order; 1 when every one is settled,
// 0 when the form must be shown again (a date was converted or is no date).
int checkdates(TaskFormValues& form, DateParser parse) {
  int16_t worst = 0;
  auto note = [&worst](int16_t result) {
    if (result > worst) worst = result;
  };
  note(checkdate(form.entries[SCHEDSTART], 'b', parse));
  note(checkdate(form.entries[STARTED], 'p', parse));
  note(checkdate(form.entries[ENDED], 'p', parse));
  // A milestone needs a due date: a blank entry is parsed too and fails.
  if (*form.milestone) note(parse(form.entries[ORIGDUE], 'b'));
  note(checkdate(form.entries[ORIGDUE], 'b', parse));
  note(checkdate(form.entries[CURDUE], 'b', parse));
  return worst <= DATEASTYPED;
}

void storedates(Task* task, const TaskFormValues& form) {
  copydate(task->schedstart, form.entries[SCHEDSTART]);
  copydate(task->started, form.entries[STARTED]);
  copydate(task->ended, form.entries[ENDED]);
  copydate(task->origdue, form.entries[ORIGDUE]);
  copydate(task->curdue, form.entries[CURDUE]);
}

// ---- the task list of the update screen ----

// Set, and not after today (the date the data was loaded).
bool isreached(const char* date) {
  char today[9];
  startdate(today);
  return date != nullptr && dateby(date, today);
}

bool iswaiting(const Task* t) { return t->waitingfor[0] != ' ' && t->waitingfor[0] != '\0'; }
bool startoverdue(const Task* t) { return isreached(scheduledstart(t)); }
bool dueoverdue(const Task* t) { return isreached(duedate(t)); }

// Applied in order; each rule that holds replaces the word before it.
struct StatusRule {
  bool (*holds)(const Task*);
  const char* word;
};
constexpr StatusRule statusrules[] = {
    {taskstarted, "Started"}, {iswaiting, "Waiting"}, {startoverdue, "Overdue"},
    {dueoverdue, "OVERDUE"}, {taskdone, "Done"},
};

const char* taskstatus(const Task* task) {
  const char* word = "";
  for (const StatusRule& rule : statusrules)
    if (rule.holds(task)) word = rule.word;
  return word;
}

// Draws one page of the task list: the head, a line for each task, and the
// legend when a milestone is among them.
void drawpage(const Project* project, std::span<Task* const> page) {
  newscreen();
  showat(1, 26, "DUEBOOK PROGRAM");
  showat(2, 23, "Project:");
  showat(2, 33, project->name);
  showat(3, 25, "Select a task");
  showat(5, 60, "Status");
  showat(5, 70, "Due");
  int count = 0;
  bool milestones = false;
  for (const Task* task : page) {
    const int16_t row = int16_t(7 + count);
    shownumat(row, 1, int16_t(++count));
    showat(row, 8, task->description);
    showat(row, 60, taskstatus(task));
    if (task->milestone) {
      showat(row, 58, "*");
      milestones = true;
    }
    showat(row, 70, std::string_view(shownduedate(task), 8));
  }
  if (milestones) showat(21, 1, "* = Milestone");
}

// The task chosen from the list, or nullptr when the user chose none.
Task* choosetask(const Project* project) {
  return choosepaged(project->tasks, "task",
                     [project](std::span<Task* const> page) { drawpage(project, page); });
}

// The update form on copies of the task; the task changes only when the
// form is accepted.
void updateform(Project* project, Task* task) {
  char description[60];
  char waitingfor[60];
  int16_t milestone = task->milestone;
  int16_t critical = task->critical;
  int16_t deleteflag = 0;
  copytext(description, sizeof description, task->description);
  copytext(waitingfor, sizeof waitingfor, task->waitingfor);
  padright(description, TEXTWIDTH);
  padright(waitingfor, TEXTWIDTH);

  TaskFormValues form;
  form.description = description;
  form.waitingfor = waitingfor;
  form.milestone = &milestone;
  form.critical = &critical;
  copydate(form.entries[SCHEDSTART], task->schedstart);
  copydate(form.entries[STARTED], task->started);
  copydate(form.entries[ENDED], task->ended);
  copydate(form.entries[ORIGDUE], task->origdue);
  copydate(form.entries[CURDUE], task->curdue);

  drawform(project, "Update a task");
  showat(22, 1, "Delete this task?");
  for (;;) {
    showtaskfields(form);
    flagfield(22, 20, &deleteflag);
    if (editfields() == 0) return;
    if (deleteflag) {
      // The dates are not looked at: a task is deletable whatever they hold.
      unlinktask(project, task);
      discardtask(task);
      changed = 1;
      return;
    }
    if (checkdates(form, shiftdate)) break;
  }
  trimright(description);
  trimright(waitingfor);
  storedates(task, form);
  task->milestone = milestone;
  task->critical = critical;
  copytext(task->description, sizeof task->description, description);
  copytext(task->waitingfor, sizeof task->waitingfor, waitingfor);
  unlinktask(project, task);
  addtask(project, task);
  changed = 1;
}

}  // namespace

void newtask(Project* project) {
  Task* task = newtaskrecord();
  padright(task->description, TEXTWIDTH);
  padright(task->waitingfor, TEXTWIDTH);

  TaskFormValues form;
  form.description = task->description;
  form.waitingfor = task->waitingfor;
  form.milestone = &task->milestone;
  form.critical = &task->critical;

  drawform(project, "Add a new task");
  for (;;) {
    showtaskfields(form);
    if (editfields() == 0) {
      discardtask(task);
      return;
    }
    if (checkdates(form, parsedate)) break;
  }
  trimright(task->description);
  trimright(task->waitingfor);
  storedates(task, form);
  addtask(project, task);
  changed = 1;
}

void updatetask(Project* project) {
  Task* task = choosetask(project);
  if (task) updateform(project, task);
}
