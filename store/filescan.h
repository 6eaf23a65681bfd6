// The projects and tasks of a data file's bytes, walked as a load would
// give them but without building the records: the login report needs no
// more than one walk through them, and the file can be far larger than
// what it is worth building before the user has seen it.
#pragma once

#include <string_view>

#include "store/records.h"

// Receives the projects in the order of the file, each followed by its
// tasks in the order a load links them. The records are the visitor's to
// read during the call only; their links are empty.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  virtual void project(const Project& project) = 0;
  virtual void task(const Task& task) = 0;
};

// Walks the records of the bytes. A project whose tasks stand in date
// order (every file the planner wrote) is walked as it stands, checked with
// one integer comparison per task; only a project out of order is sorted,
// as the load sorts it. False, having visited nothing, when the bytes hold
// a record the load would report and skip.
bool visitrecords(std::string_view bytes, RecordVisitor& visitor);
