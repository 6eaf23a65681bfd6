// The task forms: "Add a new task" and "Update a task" with its task list.
//
// Both forms share one layout (the task card's labels, editable fields where
// the card shows values) and one date check: every typed date goes through
// the date parser, and the form comes back, without clearing the screen,
// until every date is settled. Nothing reaches the project before the form
// is accepted, so Esc leaves no trace.
#include "planner/taskforms.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "calendar/dateparse.h"
#include "calendar/daynum.h"
#include "console/forms.h"
#include "console/screen.h"
#include "planner/chooser.h"
#include "planner/loadsave.h"
#include "planner/undo.h"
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
  char* description = nullptr;  // TASKTEXTMAX + 1 bytes, padded to 59 characters
  char* waitingfor = nullptr;   // TASKTEXTMAX + 1 bytes, padded to 59 characters
  int16_t* milestone = nullptr;
  int16_t* critical = nullptr;
  // Original date due holds the "????????" that the milestone rule put in
  // for a blank entry, not changed since.
  bool milestonemark = false;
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

// The text fields of a form: a task's text, padded to the field's width.
using TextEntry = char[TASKTEXTMAX + 1];

void textentry(TextEntry& entry, std::string_view text) {
  text.copy(entry, TASKTEXTMAX);
  entry[std::min(text.size(), TASKTEXTMAX)] = '\0';
  padright(entry, TEXTWIDTH);
}

void drawform(const Project* project, std::string_view title) {
  newscreen();
  showat(6, 26, "DUEBOOK PROGRAM");
  showat(8, 27, title);
  showat(10, 1, "PROJECT:");
  showstoredat(10, 12, projectname(project));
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

using DateParser = int16_t (*)(char* entry, char mode, std::size_t& used);

constexpr int16_t REASONROW = 24;  // why the form came back

// What the check of one entry found: the parser's result and, when the
// entry holds "????????" or was not read to its end, why (for row 24); an
// entry that is no date, as it was typed, to be quoted there.
struct DateCheck {
  int16_t result = DATEASTYPED;
  const char* reason = nullptr;
  std::string typed;
};

constexpr const char* NOTADATE = "is not a date";
constexpr const char* AFTERTODAY = "must not be after today";
constexpr const char* FORWARDOFFSET = "must not count forward from the date typed";
constexpr const char* MILESTONEDUE = "a milestone needs an Original date due";
constexpr const char* UNUSEDTEXT = "the rest of the entry was not used; check the date shown";

bool isblankentry(const char* entry) { return entry[0] == ' '; }

void blankentry(char* entry) { std::memcpy(entry, "        ", 9); }

// The entry holds just the parser's "????????" (padded to the field).
bool holdsnodate(const char* entry) {
  const std::string_view text(entry);
  return text.starts_with("????????") && text.find_first_not_of(' ', 8) == std::string_view::npos;
}

// The entry as typed, for row 24: case kept, trailing blanks removed.
std::string astyped(const char* entry) {
  std::string text(entry);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool hasunusedtext(const char* typed, std::size_t used) {
  for (const char* c = typed + std::min(used, std::strlen(typed)); *c != '\0'; ++c)
    if (*c != ' ') return true;
  return false;
}

// Why a "p" entry was no date: read with any date allowed it may be one,
// after today or, behind a typed date, counted forward from it.
const char* rejection(const char* typed, char mode, DateParser parse) {
  if (mode != 'p') return NOTADATE;
  char anydate[DATEENTRYSIZE];
  copytext(anydate, sizeof anydate, typed);
  std::size_t used = 0;
  if (parse(anydate, 'b', used) == DATENONE) return NOTADATE;
  return datecompare(anydate, todaytext) > 0 ? AFTERTODAY : FORWARDOFFSET;
}

// One date: a blank first character clears it, anything else is parsed. An
// entry with text after what the parser read is shown again as read, never
// taken as typed.
DateCheck checkdate(char* entry, char mode, DateParser parse) {
  if (isblankentry(entry)) {
    blankentry(entry);
    return {};
  }
  char typed[DATEENTRYSIZE];
  copytext(typed, sizeof typed, entry);
  std::size_t used = 0;
  const int16_t result = parse(entry, mode, used);
  if (result == DATENONE) return {result, rejection(typed, mode, parse), astyped(typed)};
  if (!hasunusedtext(typed, used)) return {result, nullptr, {}};
  return {std::max<int16_t>(result, DATECONVERTED), UNUSEDTEXT, {}};
}

// A milestone's Original date due is parsed even when blank, so that a blank
// entry ends in "????????".
DateCheck checkmilestonedue(char* entry, DateParser parse) {
  if (!isblankentry(entry)) return checkdate(entry, 'b', parse);
  std::size_t used = 0;
  const int16_t result = parse(entry, 'b', used);
  return {result, result == DATENONE ? MILESTONEDUE : nullptr, {}};
}

constexpr std::size_t REASONWIDTH = 80;
constexpr std::string_view CUTMARK = "...";

// A rejection names the field, quotes the entry and says why:
//   Current date due: "next fryday" is not a date
// An entry too long for the row is cut, and ends in "..." within the quotes.
// The note on an entry not read to its end names the field alone: the
// date read stands in the field, and the note is long.
std::string reasonline(std::string_view label, const DateCheck& check) {
  const std::string_view reason = check.reason;
  if (check.result != DATENONE) return std::string(label) + " " + std::string(reason);
  std::string entry = check.typed;
  const std::size_t frame = label.size() + reason.size() + 4;  // the blanks and quotes
  const std::size_t room = REASONWIDTH > frame ? REASONWIDTH - frame : 0;
  if (entry.size() > room) {
    entry.resize(room > CUTMARK.size() ? room - CUTMARK.size() : 0);
    entry += CUTMARK;
  }
  return std::string(label) + " \"" + entry + "\" " + std::string(reason);
}

// Row 24 after a check: the first entry left as "????????" and why, else
// the first entry not read to its end, else nothing.
void showreason(const DateCheck (&checks)[DATECOUNT]) {
  const DateCheck* shown = nullptr;
  for (const DateCheck& check : checks)
    if (!shown && check.result == DATENONE) shown = &check;
  for (const DateCheck& check : checks)
    if (!shown && check.reason) shown = &check;
  clearline(REASONROW);
  if (!shown) return;
  alertcolor();
  // The entry is the user's text: its control characters show as glyphs.
  showstoredat(REASONROW, 1, reasonline(formlabels[shown - checks], *shown));
  normalcolor();
}

// Original date due. The "????????" a milestone gave a blank entry stands
// for that blank entry while it is left as it is: with the milestone set
// back to N the entry is blank again, so the task can be stored.
DateCheck checkorigdue(TaskFormValues& form, DateParser parse) {
  char* entry = form.entries[ORIGDUE];
  if (!holdsnodate(entry)) form.milestonemark = false;
  if (!*form.milestone) {
    if (form.milestonemark) blankentry(entry);
    form.milestonemark = false;
    return checkdate(entry, 'b', parse);
  }
  // While the mark holds, the entry is the blank entry it stands for.
  const bool blank = isblankentry(entry) || form.milestonemark;
  if (blank) blankentry(entry);
  const DateCheck check = checkmilestonedue(entry, parse);
  form.milestonemark = blank && check.result == DATENONE;
  return check;
}

// Checks all five dates in their fixed order and says on row 24 why the
// form comes back; 1 when every one is settled, 0 when the form must be
// shown again (a date was converted or is no date).
int checkdates(TaskFormValues& form, DateParser parse) {
  DateCheck checks[DATECOUNT];
  checks[SCHEDSTART] = checkdate(form.entries[SCHEDSTART], 'b', parse);
  checks[STARTED] = checkdate(form.entries[STARTED], 'p', parse);
  checks[ENDED] = checkdate(form.entries[ENDED], 'p', parse);
  checks[ORIGDUE] = checkorigdue(form, parse);
  checks[CURDUE] = checkdate(form.entries[CURDUE], 'b', parse);
  showreason(checks);
  int16_t worst = DATEREFERENCE;
  for (const DateCheck& check : checks) worst = std::max(worst, check.result);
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

bool iswaiting(const Task* t) { return !taskwaitingfor(t).empty() && taskwaitingfor(t)[0] != ' '; }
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

}  // namespace

const char* statusword(const Task* task) {
  const char* word = "";
  for (const StatusRule& rule : statusrules)
    if (rule.holds(task)) word = rule.word;
  return word;
}

namespace {

// Draws one page of the task list: the head, a line for each task, and the
// legend when a milestone is among them.
void drawpage(const Project* project, std::span<Task* const> page) {
  newscreen();
  showat(1, 26, "DUEBOOK PROGRAM");
  showat(2, 23, "Project:");
  showstoredat(2, 33, projectname(project));
  showat(3, 25, "Select a task");
  showat(5, 60, "Status");
  showat(5, 70, "Due");
  int count = 0;
  bool milestones = false;
  for (const Task* task : page) {
    const int16_t row = int16_t(7 + count);
    shownumat(row, 1, int16_t(++count));
    showstoredat(row, 8, taskdescription(task));
    showat(row, 60, statusword(task));
    if (task->milestone) {
      showat(row, 58, "*");
      milestones = true;
    }
    showstoredat(row, 70, std::string_view(shownduedate(task), 8));
    choosableline(row, count);
  }
  if (milestones) showat(21, 1, "* = Milestone");
}

}  // namespace

Task* choosetask(const Project* project) {
  return choosepaged(project->tasks, "task",
                     [project](std::span<Task* const> page) { drawpage(project, page); });
}

// The update form on copies of the task; the task changes only when the
// form is accepted.
void updatechosen(Project* project, Task* task) {
  TextEntry description;
  TextEntry waitingfor;
  int16_t milestone = task->milestone;
  int16_t critical = task->critical;
  int16_t deleteflag = 0;
  textentry(description, taskdescription(task));
  textentry(waitingfor, taskwaitingfor(task));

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
      recorddeletedtask(project, task);
      changed = 1;
      return;
    }
    if (checkdates(form, shiftdateused)) break;
  }
  trimright(description);
  trimright(waitingfor);
  recordtaskchange(project, task);
  storedates(task, form);
  task->milestone = milestone;
  task->critical = critical;
  setdescription(task, description);
  setwaitingfor(task, waitingfor);
  unlinktask(project, task);
  addtask(project, task);
  changed = 1;
}

void newtask(Project* project) {
  Task* task = newtaskrecord();
  TextEntry description;
  TextEntry waitingfor;
  textentry(description, {});
  textentry(waitingfor, {});

  TaskFormValues form;
  form.description = description;
  form.waitingfor = waitingfor;
  form.milestone = &task->milestone;
  form.critical = &task->critical;

  drawform(project, "Add a new task");
  for (;;) {
    showtaskfields(form);
    if (editfields() == 0) {
      discardtask(task);
      return;
    }
    if (checkdates(form, parsedateused)) break;
  }
  trimright(description);
  trimright(waitingfor);
  setdescription(task, description);
  setwaitingfor(task, waitingfor);
  storedates(task, form);
  addtask(project, task);
  recordaddedtask(project, task);
  changed = 1;
}

void updatetask(Project* project) {
  Task* task = choosetask(project);
  if (task) updatechosen(project, task);
}
