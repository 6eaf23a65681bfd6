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

// A task's description and waiting-for note are kept by length: at most
// TASKTEXTMAX bytes, with no terminator, which the record does not own (they
// stay in the data file's bytes as read or written, or in a copy of a text
// set during the run: store/tasktexts.h). Read them with taskdescription and
// taskwaitingfor, set them with setdescription and setwaitingfor
// (store/tasktexts.h) or pointdescription and pointwaitingfor. sortkey
// stands among the dates so that the record has no padding (96 bytes).
struct Task {
  Task* next;
  Task* prev;
  char schedstart[9];
  char started[9];
  char ended[9];
  char curdue[9];
  char origdue[9];
  char sortkey[9];  // set by addtask only; never written to the data file
  uint8_t descriptionlength;
  uint8_t waitingforlength;
  const char* descriptionbytes;
  const char* waitingforbytes;
  int16_t milestone;
  int16_t critical;
  int32_t sortorder;  // sortkey's dateorder (calendar/daynum.h), set with it
};

// The longest text a task keeps (the rest of a longer record is dropped).
constexpr std::size_t TASKTEXTMAX = 59;

inline std::string_view taskdescription(const Task* task) {
  return {task->descriptionbytes, task->descriptionlength};
}
inline std::string_view taskwaitingfor(const Task* task) { return {task->waitingforbytes, task->waitingforlength}; }

// The part of text a task keeps: its first TASKTEXTMAX bytes, up to a NUL.
// An empty text is never a null pointer, so that it can be copied from.
inline std::string_view tasktextof(std::string_view text) {
  text = text.substr(0, TASKTEXTMAX);
  if (text.empty()) return std::string_view("", 0);
  if (const void* nul = std::memchr(text.data(), '\0', text.size()); nul != nullptr)
    text = text.substr(0, std::size_t(static_cast<const char*>(nul) - text.data()));
  return text;
}

// Sets a text to the part of text it keeps, without a copy: the task
// points into text's bytes, which must outlive it (a load's bytes, held in
// the text store, or bytes a walk has in hand).
inline void pointdescription(Task* task, std::string_view text) {
  text = tasktextof(text);
  task->descriptionbytes = text.data();
  task->descriptionlength = uint8_t(text.size());
}
inline void pointwaitingfor(Task* task, std::string_view text) {
  text = tasktextof(text);
  task->waitingforbytes = text.data();
  task->waitingforlength = uint8_t(text.size());
}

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

// A project's name: its text up to the terminator.
inline std::string_view projectname(const Project* project) { return fieldtext(project->name, sizeof project->name); }

extern Project* projectlist;
extern int16_t changed;

// A fresh record with every field empty (dates eight blanks, texts empty,
// flags 0, links empty). Ends the program through nomemory when memory runs
// out.
Task* newtaskrecord();
Project* newprojectrecord();
// Makes room for count tasks to come, so that the records of a large load
// are made present in one go rather than a page at a time.
void reservetasks(std::size_t count);
// The room for tasks held now, taken or not: the tasks it holds.
std::size_t taskroom();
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
