// A walk through a data file's records without building them: one pass
// finds the records, checks that the load would skip nothing and finds the
// projects whose tasks are out of order; the walk then hands out the
// records found.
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

// Where a record stands in the bytes: its start, and its length (at most
// maxread) in the low byte.
using RecordPlace = uint64_t;
static_assert(maxread < 256);

RecordPlace placeof(std::string_view bytes, std::string_view record) {
  return RecordPlace(record.data() - bytes.data()) << 8 | record.size();
}

std::string_view recordat(std::string_view bytes, RecordPlace place) {
  return {bytes.data() + (place >> 8), std::size_t(place & 0xff)};
}

// First pass: false when the load would skip a record; else the places of
// the records and, for each project in file order, whether its tasks can be
// walked as they stand.
bool checkrecords(std::string_view bytes, std::vector<RecordPlace>& places, std::vector<bool>& inorder) {
  RecordReader reader(bytes);
  std::string_view record;
  bool project = false;
  bool task = false;
  int32_t last = 0;
  while (reader.next(record)) {
    places.push_back(placeof(bytes, record));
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
        // The dates and flags are all taken anew; the texts start empty.
        pointdescription(&task_, {});
        pointwaitingfor(&task_, {});
        takedates(task_, record);
        hastask_ = true;
        break;
      case 't':
        pointdescription(&task_, record.substr(1));
        break;
      default:  // 'w'
        pointwaitingfor(&task_, record.substr(1));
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
  std::vector<RecordPlace> places;
  places.reserve(bytes.size() / 32);
  std::vector<bool> inorder;
  if (!checkrecords(bytes, places, inorder)) return false;
  Walk walk(visitor, inorder);
  for (const RecordPlace place : places) walk.take(recordat(bytes, place));
  walk.endproject();
  return true;
}
