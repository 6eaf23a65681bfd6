// A walk through a data file's records without building them: one pass
// checks that the load would skip nothing and finds the projects whose
// tasks are out of order, a second pass hands out the records.
#include "store/filescan.h"

#include <vector>

#include "calendar/daynum.h"
#include "store/recordreader.h"

namespace {

// The date of a date record that orders its task (the sort key: the first
// set date of ended, curdue, origdue, started; else schedstart), as an
// integer; -1 when only its text orders it.
int32_t recordorder(std::string_view record) {
  const char* d = record.data();
  for (const char* date : {d + 9, d + 17, d + 33, d + 1})
    if (dateisset(date)) return dateorder(date);
  return dateorder(d + 25);
}

// First pass: false when the load would skip a record; else, for each
// project in file order, whether its tasks can be walked as they stand.
bool checkrecords(std::string_view bytes, std::vector<bool>& inorder) {
  RecordReader reader(bytes);
  std::string_view record;
  bool project = false;
  bool task = false;
  int32_t last = 0;
  while (reader.next(record)) {
    switch (record.empty() ? '\0' : record[0]) {
      case 'h':
        project = true;
        task = false;
        last = 0;
        inorder.push_back(true);
        break;
      case 'd': {
        if (!project || record.size() < DATERECORD) return false;
        const int32_t order = recordorder(record);
        if (order < last || order < 0) inorder.back() = false;
        last = order;
        task = true;
        break;
      }
      case 't':
      case 'w':
        if (!task) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// Second pass: the records, one task at a time. A project out of order is
// gathered whole and linked as the load links it, then walked in list order.
class Walk {
 public:
  Walk(RecordVisitor& visitor, const std::vector<bool>& inorder) : visitor_(visitor), inorder_(inorder) {}

  void take(std::string_view record) {
    switch (record[0]) {
      case 'h':
        endproject();
        project_ = Project{};
        taketext(project_.name, sizeof project_.name, record.substr(1));
        visitor_.project(project_);
        gather_ = !inorder_[projects_++];
        break;
      case 'd':
        endtask();
        task_ = Task{};
        takedates(task_, record);
        hastask_ = true;
        break;
      case 't':
        taketext(task_.description, sizeof task_.description, record.substr(1));
        break;
      default:  // 'w'
        taketext(task_.waitingfor, sizeof task_.waitingfor, record.substr(1));
        break;
    }
  }

  void endproject() {
    endtask();
    if (gathered_.empty()) return;
    std::vector<Task*> tasks;
    tasks.reserve(gathered_.size());
    for (Task& task : gathered_) tasks.push_back(&task);
    Project sorted{};
    addtasks(&sorted, tasks);
    for (const Task* task = sorted.tasks; task != nullptr; task = task->next) visitor_.task(*task);
    gathered_.clear();
  }

 private:
  void endtask() {
    if (!hastask_) return;
    hastask_ = false;
    if (gather_)
      gathered_.push_back(task_);
    else
      visitor_.task(task_);
  }

  RecordVisitor& visitor_;
  const std::vector<bool>& inorder_;
  std::size_t projects_ = 0;
  Project project_{};
  Task task_{};
  bool hastask_ = false;
  bool gather_ = false;
  std::vector<Task> gathered_;
};

}  // namespace

bool visitrecords(std::string_view bytes, RecordVisitor& visitor) {
  std::vector<bool> inorder;
  if (!checkrecords(bytes, inorder)) return false;
  RecordReader reader(bytes);
  Walk walk(visitor, inorder);
  std::string_view record;
  while (reader.next(record)) walk.take(record);
  walk.endproject();
  return true;
}
