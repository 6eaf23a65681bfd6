// The projects and tasks of a data file's bytes, walked as a load would
// give them but without building the records: the login report needs no
// more than one walk through them, and the file can be far larger than
// what it is worth building before the user has seen it.
#pragma once

#include <string_view>

#include "store/records.h"

// A task as its records stand in the bytes: its date record, and its texts
// as the Task a load makes of them holds them (cut to their fields).
struct TaskRecords {
  std::string_view dates;  // from its "d": DATERECORD characters or more
  std::string_view description;
  std::string_view waitingfor;
};

// Receives the projects in the order of the file, each followed by its
// tasks in the order a load links them: the tasks of a project in order as
// their records (task(const TaskRecords&)), those of a project that the
// walk sorted as records built (task(const Task&)). Either is the visitor's
// to read during the call only; the records' links are empty.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  virtual void project(const Project& project) = 0;
  virtual void task(const Task& task) = 0;
  virtual void task(const TaskRecords& task) = 0;
};

// Walks the records of the bytes. A project whose tasks stand in date
// order (every file the planner wrote) is walked as it stands, checked with
// one integer comparison per task; only a project out of order is sorted,
// as the load sorts it. False, having visited nothing, when the bytes hold
// a record the load would report and skip; false too when they changed
// during the walk (a mapped file written meanwhile), having visited some.
bool visitrecords(std::string_view bytes, RecordVisitor& visitor);
