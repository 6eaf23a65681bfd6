// The due-date report: for every project a header line, then a line for
// each pending start and each pending end with the days left from the day
// of start-up. Lines are gathered in a buffer and written in large blocks,
// so that a long report costs no system call per line.
#include "planner/duereport.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "calendar/daynum.h"
#include "console/output.h"
#include "console/pager.h"
#include "planner/loadsave.h"
#include "store/datapaths.h"
#include "store/filescan.h"
#include "store/records.h"
#include "store/taskdates.h"

namespace {

constexpr std::size_t blocksize = 64 * 1024;

bool hascontrol(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
  });
}

class ReportWriter {
 public:
  // Once changed() is true, nothing more is written: what the report holds
  // from then on may have been read from bytes that are not the file's.
  explicit ReportWriter(Pager* pager, bool (*changed)() = nullptr)
      : pager(pager), glyphs(pager != nullptr || isatty(STDOUT_FILENO) == 1), changed(changed) {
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
    if (!maywrite()) return;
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
  // and the ending for d days, copied in at once where the description
  // needs no glyphs. True when the ending needs attention now.
  bool addtaskline(std::string_view description, std::string_view kind, int days) {
    if (description.size() > TASKTEXTMAX || (glyphs && hascontrol(description))) {
      add(lead);
      addfield(description);
      add(kind);
      return addending(days);
    }
    if (buffersize - used < lead.size() + TASKTEXTMAX + kind.size() + longestending) flush();
    char* at = buffer.get() + used;
    at = put(at, lead);
    at = put(at, description);
    at = put(at, kind);
    if (days > 0) {
      at = put(at, "due in ");
      at = std::to_chars(at, at + 16, days).ptr;
      at = put(at, " days\n");
    } else {
      at = put(at, days == 0 ? std::string_view("DUE TODAY\n") : std::string_view("OVERDUE\n"));
    }
    used = std::size_t(at - buffer.get());
    return days <= 0;
  }
  // Called at the end of each line.
  void endline() {
    if (used >= blocksize) flush();
  }
  void flush() {
    if (used != 0) write(std::string_view(buffer.get(), used));
    used = 0;
  }
  // Whether any of the report has been written.
  bool wrote() const { return written; }
  // Drops what is not written yet.
  void discard() { used = 0; }

 private:
  // Room for a block and the line that crosses its end.
  static constexpr std::size_t buffersize = blocksize + 1024;
  static constexpr std::string_view lead = "   Task:  ";
  static constexpr std::size_t longestending = 32;

  static char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }

  // Writes the ending for d days; true when it needs attention now.
  bool addending(int days) {
    if (days > 0) {
      add("due in ");
      addnumber(days);
      add(" days\n");
      return false;
    }
    add(days == 0 ? "DUE TODAY\n" : "OVERDUE\n");
    return true;
  }

  bool maywrite() {
    if (changed != nullptr && changed()) return false;
    written = true;
    return true;
  }

  void write(std::string_view text) {
    if (!maywrite()) return;
    if (pager)
      pager->write(text);
    else
      conwrite(text);
  }

  Pager* pager;
  bool glyphs;
  bool (*changed)();
  bool written = false;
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
  explicit DueReport(Pager* pager, bool (*changed)() = nullptr) : out_(pager, changed) {}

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

  // The same lines, read from the task's records.
  void task(const TaskRecords& task) override {
    const char* dates = task.dates.data();
    int lines;
    DayNumber start, due;
    if (recordlines(dates, lines, start, due)) {
      if (lines & 1) line(task.description, " start is ", start);
      if (lines & 2) line(task.description, " end   is ", due);
      return;
    }
    if (recorddone(dates)) return;
    DayNumber day;
    if (recordstart(dates, day)) line(task.description, " start is ", day);
    if (recorddue(dates, day)) line(task.description, " end   is ", day);
  }

  bool wrote() const { return out_.wrote(); }
  // Drops the lines not written yet: the report is not to be finished.
  void abandon() { out_.discard(); }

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

int duereportfrom(std::string_view bytes, bool (*changed)(), bool& wrote) {
  DueReport report(nullptr, changed);
  const int attention = visitrecords(bytes, report) ? report.finish() : -1;
  const bool usable = attention >= 0 && (changed == nullptr || !changed());
  if (!usable) report.abandon();
  wrote = report.wrote();
  return usable ? attention : -1;
}

int reportbeforeload() {
  std::string_view bytes;
  const bool read = readdata(bytes);
  return reportafterread(read, bytes);
}

int reportafterread(bool read, std::string_view bytes) {
  if (read) {
    bool wrote = false;
    const int attention = duereportfrom(bytes, readdatachanged, wrote);
    if (attention >= 0) return attention;
    // The file was cut short or written while the report read it, after
    // some of the report was out: the report again, from the file as it
    // is now.
    if (wrote) conprintf("\n*** WARNING *** %s changed while it was read: the report again\n", datpath.c_str());
  }
  // A file not read whole, or a record the load skips: the load first, so
  // that its messages come before the report.
  loaddata();
  return duereport();
}

int duereportfrom(std::string_view bytes) {
  bool wrote = false;
  return duereportfrom(bytes, nullptr, wrote);
}
