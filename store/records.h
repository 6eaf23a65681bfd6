// Projects and their ordered tasks, held in memory for the whole run.
//
// projectlist owns its projects, each project owns its tasks. A project's
// tasks stand in ascending sortkey order (date order, unset first); tasks
// with equal keys keep the order in which they were added.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/nomemory.h"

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
  int32_t sortorder;  // sortkey's dateorder (calendar/daynum.h), set with it
};

struct Project {
  Project* next;
  Project* prev;
  Task* tasks;
  char name[40];
  Task* lasttask;  // the last task of the list, so that adding in order is O(1)
};

// The text of a record's character field of size bytes (a name, a text, a
// date): up to its terminator, never past the field.
inline std::string_view fieldtext(const char* field, std::size_t size) { return {field, strnlen(field, size)}; }

extern Project* projectlist;
extern int16_t changed;

// A fresh record with every field empty (dates eight blanks, texts empty,
// flags 0, links empty). Ends the program through nomemory when memory runs
// out.
Task* newtaskrecord();
Project* newprojectrecord();
// Discards a task that is not in any list.
void discardtask(Task* task);
// Discards a project that is not in projectlist, with all its tasks.
void discardproject(Project* project);
// Discards each project of a list linked by next (not projectlist), with
// its tasks.
void discardprojects(Project* list);

// Links a project at the front / at the end of projectlist.
void pushproject(Project* project);
void appendproject(Project* project);
// Takes a project out of projectlist and discards it with its tasks.
void removeproject(Project* project);
// Discards every project (end of a test, or a fresh load).
void clearprojects();

void addtask(Project* project, Task* task);
// The same as addtask for each of the tasks in turn, in the order given,
// but sorted first, so that a batch in any order costs O(n log n) and a
// batch already in order costs O(n).
void addtasks(Project* project, std::span<Task* const> tasks);
void unlinktask(Project* project, Task* task);
