// A walk through a data file's records in the order of the load.
#include "store/recordwalk.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "store/fileread.h"
#include "store/recordformat.h"

namespace {

// Hands the records to the visitor, a project's tasks gathered and put in
// list order when the project is complete; skipped records go to report.
class ProjectOrder : public RecordSink {
 public:
  ProjectOrder(RecordVisitor& visitor, StoreReport& report) : visitor_(visitor), report_(report) {}

  void project(const Project& project) override {
    endproject();
    visitor_.project(project);
  }
  void task(const Task& task) override { tasks_.push_back(task); }
  void skipped(const char* message, std::string_view record) override { noteskipped(report_, message, record); }

  void endproject() {
    std::vector<Task*> order;
    order.reserve(tasks_.size());
    for (Task& task : tasks_) {
      makesortkey(&task);
      order.push_back(&task);
    }
    // Every file the planner wrote is in order already.
    if (!std::is_sorted(order.begin(), order.end(), keybefore))
      std::stable_sort(order.begin(), order.end(), keybefore);
    for (const Task* task : order) visitor_.task(*task);
    tasks_.clear();
  }

 private:
  RecordVisitor& visitor_;
  StoreReport& report_;
  std::vector<Task> tasks_;
};

}  // namespace

bool walkrecords(std::string_view bytes, RecordVisitor& visitor) {
  if (countrecords(bytes).skipped) return false;
  StoreReport ignored;
  ProjectOrder walk(visitor, ignored);
  takerecords(bytes, walk);
  walk.endproject();
  return true;
}

void walkfile(const std::string& path, RecordVisitor& visitor, StoreReport& report) {
  FileRecords file;
  int error = 0;
  if (const StoreStep step = file.open(path, error); step != StoreStep::none) {
    // A missing file is a planner without data, as for the load.
    if (error == ENOENT)
      notemissing(report, step, path);
    else
      notefailure(report, step, path, error);
    return;
  }
  ProjectOrder walk(visitor, report);
  RecordRules rules(walk);
  std::string_view record;
  int got = 0;
  while ((got = file.next(record, error)) == 1) rules.take(record);
  rules.finish();
  walk.endproject();
  if (got < 0) notefailure(report, StoreStep::read, path, error);
}
