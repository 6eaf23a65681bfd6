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
  void task(const Task& task) override {
    Task& added = tasks_.emplace_back(task);
    makesortkey(&added);
    // Every file the planner wrote is in order already.
    if (tasks_.size() > 1 && keybefore(&added, &tasks_[tasks_.size() - 2])) unordered_ = true;
  }
  void skipped(const char* message, std::string_view record) override { noteskipped(report_, message, record); }

  void endproject() {
    if (unordered_) {
      std::vector<const Task*> order;
      for (const Task& task : tasks_) order.push_back(&task);
      std::stable_sort(order.begin(), order.end(), keybefore);
      for (const Task* task : order) visitor_.task(*task);
    } else {
      for (const Task& task : tasks_) visitor_.task(task);
    }
    tasks_.clear();
    unordered_ = false;
  }

 private:
  RecordVisitor& visitor_;
  StoreReport& report_;
  std::vector<Task> tasks_;
  bool unordered_ = false;
};

}  // namespace

void walkfile(const std::string& path, RecordVisitor& visitor, StoreReport& report) {
  ProjectOrder walk(visitor, report);
  RecordRules rules(walk);
  int error = 0;
  const StoreStep step = takefile(path, rules, error);
  walk.endproject();
  // A missing file is a planner without data, as for the load.
  if (step == StoreStep::open && error == ENOENT)
    notemissing(report, step, path);
  else if (step != StoreStep::none)
    notefailure(report, step, path, error);
}
