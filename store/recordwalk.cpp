// A walk through a data file's records in the order of the load.
#include "store/recordwalk.h"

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
    order_.clear();
    for (Task& task : tasks_) order_.push_back(&task);
    sortbykey(order_);
    for (const Task* task : order_) visitor_.task(*task);
    tasks_.clear();
  }

 private:
  RecordVisitor& visitor_;
  StoreReport& report_;
  std::vector<Task> tasks_;
  std::vector<Task*> order_;  // tasks_ in list order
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
