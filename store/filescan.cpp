// A walk through a data file's records without building them: a first
// pass checks that the load would skip nothing and finds the projects whose
// tasks are out of order; the second hands out the tasks of a project in
// order as their records stand, and builds, sorts and hands out those of a
// project out of order.
#include "store/filescan.h"

#include <vector>

#include "calendar/daynum.h"
#include "store/recordreader.h"

namespace {

// The date of a date record that orders its task (the sort key: the first
// set date of ended, curdue, origdue, started; else schedstart), as an
// integer; -1 when only its text orders it.
int32_t recordorder(const char* d) {
  // Chosen without a branch for each date: the first that is set wins.
  const char* key = d + SCHEDSTARTCOLUMN;
  for (const std::size_t column : {STARTEDCOLUMN, ORIGDUECOLUMN, CURDUECOLUMN, ENDEDCOLUMN})
    key = dateisset(d + column) ? d + column : key;
  return dateorder(key);
}

// The length of each record as the first pass found it, for the second
// to take the records without looking for their ends again; LOOKAGAIN for
// one that holds a control character besides its line end.
using RecordLengths = std::vector<uint8_t>;
constexpr uint8_t LOOKAGAIN = 255;
static_assert(maxread < LOOKAGAIN);

// First pass: false when the load would skip a record; else the records'
// lengths and, for each project in file order, whether its tasks can be
// walked as they stand.
bool checkrecords(std::string_view bytes, RecordLengths& lengths, std::vector<bool>& inorder) {
  // A date record's worth of blanks, read for the order of a text record
  // and not used: the records of a task cost no branch on their kind.
  static constexpr char blanks[DATERECORD + 1] = "                                           ";
  RecordReader reader(bytes);
  std::string_view record;
  bool control;
  bool project = false;
  bool task = false;
  bool ordered = true;  // the current project's tasks so far
  int32_t last = 0;
  while (reader.next(record, control)) {
    lengths.push_back(control ? LOOKAGAIN : uint8_t(record.size()));
    // The character at a record's place is there even for an empty one
    // (its line end).
    const char kind = record.empty() ? '\0' : *record.data();
    if (kind == 'h') {
      if (project) inorder.push_back(ordered);
      project = true;
      task = false;
      ordered = true;
      last = 0;
      continue;
    }
    const bool dates = kind == 'd';
    const bool taken = dates ? project && record.size() >= DATERECORD : (kind == 't' || kind == 'w') && task;
    if (!taken) return false;
    const int32_t order = recordorder(dates ? record.data() : blanks);
    ordered = ordered && !(dates && (order < last || order < 0));
    last = dates ? order : last;
    task = task || dates;
  }
  if (project) inorder.push_back(ordered);
  return true;
}

// Second pass: the records, one task at a time. A task of a project in
// order is handed out as its records; a project out of order is gathered
// whole and linked as the load links it, then walked in list order.
class Walk {
 public:
  Walk(RecordVisitor& visitor, const std::vector<bool>& inorder) : visitor_(visitor), inorder_(inorder) {}

  // control: whether the record holds a control character.
  void take(std::string_view record, bool control) {
    if (!gather_ && record[0] != 'h') return takeinorder(record, control);
    switch (record[0]) {
      case 'h':
        endproject();
        project_ = Project{};
        taketext(project_.name, sizeof project_.name, record.substr(1));
        visitor_.project(project_);
        // More projects than the first pass found: the bytes changed since.
        changed_ = changed_ || projects_ == inorder_.size();
        gather_ = changed_ || !inorder_[projects_++];
        break;
      case 'd':
        if (record.size() < DATERECORD) return notechanged();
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

  // Whether the bytes turned out to have changed since the first pass
  // (a mapped file written meanwhile): records that no longer fit were
  // passed over.
  bool changed() const { return changed_; }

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
  void notechanged() { changed_ = true; }

  void takeinorder(std::string_view record, bool control) {
    switch (record[0]) {
      case 'd':
        if (record.size() < DATERECORD) return notechanged();
        endtask();
        // Texts not read are empty, as a Task's are (never null pointers).
        records_ = TaskRecords{record, std::string_view("", 0), std::string_view("", 0)};
        hastask_ = true;
        break;
      case 't':
        records_.description = keptext(record.substr(1), control);
        break;
      default:  // 'w'
        records_.waitingfor = keptext(record.substr(1), control);
        break;
    }
  }

  void endtask() {
    if (!hastask_) return;
    hastask_ = false;
    if (gather_)
      gathered_.push_back(task_);
    else
      visitor_.task(records_);
  }

  RecordVisitor& visitor_;
  const std::vector<bool>& inorder_;
  std::size_t projects_ = 0;
  Project project_{};
  Task task_{};
  TaskRecords records_;
  bool hastask_ = false;
  bool gather_ = false;
  bool changed_ = false;
  std::vector<Task> gathered_;
};

}  // namespace

bool visitrecords(std::string_view bytes, RecordVisitor& visitor) {
  RecordLengths lengths;
  lengths.reserve(bytes.size() / 16);
  std::vector<bool> inorder;
  if (!checkrecords(bytes, lengths, inorder)) return false;
  Walk walk(visitor, inorder);
  RecordReader reader(bytes);
  std::string_view record;
  bool control = false;
  bool same = true;  // the bytes still hold the records the first pass found
  for (const uint8_t length : lengths) {
    if (length == LOOKAGAIN)
      same = reader.next(record, control);
    else if ((same = length <= reader.left()))
      record = reader.again(length);
    // No record of a file that passed the first pass is empty.
    if (!same || record.empty()) {
      same = false;
      break;
    }
    // The first pass has pushed the bytes out of the nearer caches: ask for
    // them well before they are read.
    __builtin_prefetch(record.data() + 2048);
    walk.take(record, length == LOOKAGAIN && control);
  }
  walk.endproject();
  return same && !walk.changed();
}
