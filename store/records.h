// Projects and their ordered tasks, held in memory for the whole run.
//
// projectlist owns its projects, each project owns its tasks. A project's
// tasks stand in ascending sortkey order (date order, unset first); tasks
// with equal keys keep the order in which they were added. A record owns
// its texts, in fields of the widths the data file allows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

struct Task {
  Task* next;
  Task* prev;
  char schedstart[9];
  char started[9];
  char ended[9];
  char curdue[9];
  char origdue[9];
  char description[60];
  char waitingfor[60];
  int16_t milestone;
  int16_t critical;
  char sortkey[9];  // set by addtask only; never written to the data file
};

struct Project {
  Project* next;
  Project* prev;
  Task* tasks;
  char name[40];
};

// The longest text a task keeps (the rest of a longer record is dropped).
constexpr std::size_t TASKTEXTMAX = sizeof Task::description - 1;

// The text of a record's character field: up to its terminator, never past
// the field.
template <std::size_t size>
std::string_view fieldtext(const char (&field)[size]) {
  return {field, strnlen(field, size)};
}

// Sets a character field to text, cut to the field (and at a NUL, which
// ends the field's text).
template <std::size_t size>
void setfield(char (&field)[size], std::string_view text) {
  const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

inline std::string_view projectname(const Project* project) { return fieldtext(project->name); }
inline std::string_view taskdescription(const Task* task) { return fieldtext(task->description); }
inline std::string_view taskwaitingfor(const Task* task) { return fieldtext(task->waitingfor); }
inline void setdescription(Task* task, std::string_view text) { setfield(task->description, text); }
inline void setwaitingfor(Task* task, std::string_view text) { setfield(task->waitingfor, text); }

// A text that shows nothing: empty, or blanks only.
inline bool notext(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }
// A text made of blanks only was left empty in a form: the data file leaves
// it out. An empty text (read without its record) is written as the lone
// letter of its record.
inline bool blankonly(std::string_view text) { return !text.empty() && notext(text); }

extern Project* projectlist;
extern int16_t changed;

// A task with every field empty: dates unset, texts empty, flags 0, links
// empty.
const Task& emptytask();
// A fresh record with every field empty (dates eight blanks, texts empty,
// flags 0, links empty). Throws std::bad_alloc when memory runs out: each
// program decides what then happens.
Task* newtaskrecord();
Project* newprojectrecord();
// A fresh record holding the fields of from, its links empty.
Task* copytaskrecord(const Task& from);
// Discards a task that is not in any list.
void discardtask(Task* task);
// Discards a project that is not in projectlist, with all its tasks.
void discardproject(Project* project);
// Discards each project of a list linked by next (not projectlist), with
// its tasks.
void discardprojects(Project* list);

// Links a project at the end of the list that begins at list, whose last
// project is last (null for an empty list); last is then the project.
void appendto(Project*& list, Project*& last, Project* project);
// Links a project at the front / at the end of projectlist.
void pushproject(Project* project);
void appendproject(Project* project);
// Takes a project out of projectlist and discards it with its tasks.
void removeproject(Project* project);
// Takes a project out of projectlist; the caller owns it, with its tasks.
// Its own next and prev are left as they were, as unlinktask leaves a task's.
void unlinkproject(Project* project);
// Links a project into projectlist right behind after (at the front when
// after is null): where it stood before unlinkproject, for an undo.
void insertproject(Project* project, Project* after);
// Discards every project (end of a test, or a fresh load).
void clearprojects();

// Sets the task's sortkey from its dates: the first set date of ended,
// curdue, origdue, started; else schedstart.
void makesortkey(Task* task);
// Whether task a's key orders before task b's.
bool keybefore(const Task* a, const Task* b);
// Puts tasks in list order: each one's sortkey set, equal keys in the
// order given.
void sortbykey(std::vector<Task*>& tasks);

void addtask(Project* project, Task* task);
// The same as addtask for each of the tasks in turn, in the order given,
// in one walk of the list.
void addtasks(Project* project, std::vector<Task*>& tasks);
void unlinktask(Project* project, Task* task);
// Links a task into project's list right behind after (first when after is
// null), with its sortkey set: the place it stood before unlinktask, for an
// undo that puts the list back exactly as it was, equal keys included. The
// caller keeps the order: the task's key fits there.
void inserttask(Project* project, Task* task, Task* after);
