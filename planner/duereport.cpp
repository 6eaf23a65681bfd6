// The due-date report: for every project a header line, then a line for
// each pending start and each pending end with the days left from the day
// of start-up. Lines are gathered in a buffer and written in large blocks,
// so that a long report costs no system call per line.
#include "planner/duereport.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "base/ascii.h"
#include "calendar/daynum.h"
#include "console/output.h"
#include "console/pager.h"
#include "planner/loadsave.h"
#include "store/datapaths.h"
#include "store/recordwalk.h"
#include "store/records.h"
#include "store/taskdates.h"

namespace {

constexpr std::size_t blocksize = 64 * 1024;

bool hascontrol(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return iscontrol(static_cast<unsigned char>(c));
  });
}

class ReportWriter {
 public:
  explicit ReportWriter(Pager* pager) : pager(pager), glyphs(pager != nullptr || outputisterminal()) {
    buffer = std::make_unique<char[]>(buffersize);
  }
  ~ReportWriter() { flush(); }
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  // A text is copied in behind the last; one that does not fit in what is
  // left goes out after the buffer, however long it is.
  void add(std::string_view text) {
    if (text.size() > buffersize - used) {
      flush();
      if (text.size() > buffersize) {
        write(text);
        return;
      }
    }
    std::memcpy(buffer.get() + used, text.data(), text.size());
    used += text.size();
  }
  // A stored text; on a terminal its control characters become glyphs.
  void addfield(std::string_view field) {
    if (!glyphs || !hascontrol(field)) {
      add(field);
      return;
    }
    flush();
    if (pager)
      pager->writestored(field);
    else
      conwritestored(field);
  }
  void addnumber(int value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    add(std::string_view(digits, std::size_t(result.ptr - digits)));
  }
  // The line of a task: "   Task:  ", its description, the kind of line
  // and the ending for d days. True when the ending needs attention now.
  bool addtaskline(std::string_view description, std::string_view kind, int days) {
    add("   Task:  ");
    addfield(description);
    add(kind);
    if (days > 0) {
      add("due in ");
      addnumber(days);
      add(" days\n");
      return false;
    }
    add(days == 0 ? "DUE TODAY\n" : "OVERDUE\n");
    return true;
  }
  // Called at the end of each line.
  void endline() {
    if (used >= blocksize) flush();
  }
  void flush() {
    if (used != 0) write(std::string_view(buffer.get(), used));
    used = 0;
  }

 private:
  // Room for a block and the line that crosses its end.
  static constexpr std::size_t buffersize = blocksize + 1024;
  void write(std::string_view text) {
    if (pager)
      pager->write(text);
    else
      conwrite(text);
  }

  Pager* pager;
  bool glyphs;
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
};

// Days from the day of start-up, counted as daysuntil counts them, with the
// reference read once for the whole report.
class DayCounter {
 public:
  DayCounter() {
    char today[9];
    startdate(today);
    valid_ = textdaynumber(today, today_);
  }
  int16_t daysto(DayNumber day) const { return valid_ ? daysbetween(day, today_) : 0; }

 private:
  DayNumber today_ = 0;
  bool valid_ = false;
};

// The report, fed with the projects in order, each followed by its tasks in
// order: from the records in memory, or straight from the data file.
class DueReport : public RecordVisitor {
 public:
  explicit DueReport(Pager* pager) : out_(pager) {}

  void project(const Project& project) override {
    closeproject();
    out_.add("\nProject:  ");
    out_.addfield(projectname(&project));
    out_.add("\n");
    inproject_ = true;
    out_.endline();
  }

  void task(const Task& task) override {
    if (taskdone(&task)) return;
    const std::string_view description = taskdescription(&task);
    DayNumber day;
    if (scheduledstart(&task, day) != nullptr) line(description, " start is ", day);
    if (duedate(&task, day) != nullptr) line(description, " end   is ", day);
  }

  // Ends the last project; the report's result.
  int finish() {
    closeproject();
    out_.flush();
    return attention_;
  }

 private:
  void line(std::string_view description, std::string_view kind, DayNumber day) {
    if (out_.addtaskline(description, kind, counter_.daysto(day))) attention_ = 1;
    pending_ = true;
    out_.endline();
  }

  void closeproject() {
    if (inproject_ && !pending_) out_.add("   No pending tasks\n");
    inproject_ = pending_ = false;
    out_.endline();
  }

  ReportWriter out_;
  const DayCounter counter_;
  int attention_ = 0;
  bool inproject_ = false;
  bool pending_ = false;
};

}  // namespace

int duereport(Pager* pager) {
  DueReport report(pager);
  for (const Project* project = projectlist; project != nullptr; project = project->next) {
    report.project(*project);
    for (const Task* task = project->tasks; task != nullptr; task = task->next) report.task(*task);
  }
  return report.finish();
}

int duereportfrom(const std::string& path) {
  StoreReport check;
  checkfile(path, check);
  if (check.failed != StoreStep::none || check.skipped != 0) return -1;
  // Whatever another program does to the file between the two reads, the
  // load that follows shows for itself; a file that can no longer be read
  // is the load's to tell.
  DueReport report(nullptr);
  StoreReport walked;
  walkfile(path, report, walked);
  const int attention = report.finish();
  return walked.failed == StoreStep::none ? attention : -1;
}

int reportbeforeload(bool (*load)()) {
  stampbeforereport();
  // The load first where it has something to say, so that its messages
  // come before the report.
  if (const int attention = duereportfrom(datpath); attention >= 0) return attention;
  const bool loaded = load();
  const int attention = duereport();
  return loaded ? attention : -1;
}
