// The projects and tasks of a data file handed out in the order a load
// links them, without building the project list: the reports that only
// read the file keep no more than one project's tasks at a time.
#pragma once

#include <string>
#include <string_view>

#include "store/records.h"
#include "store/storereport.h"

// Receives the projects in the order of the file, each followed by its
// tasks in list order (their sortkey set, their links empty). Each record
// is the visitor's to read during the call only.
class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  virtual void project(const Project& project) = 0;
  virtual void task(const Task& task) = 0;
};

// Walks the records of the file at path, read a block at a time: each
// skipped record noted in report as a load notes it, and a file that
// cannot be opened or read whole noted with its reason (report.failed).
void walkfile(const std::string& path, RecordVisitor& visitor, StoreReport& report);
