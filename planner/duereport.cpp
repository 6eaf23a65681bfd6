// The due-date report: for every project a header line, then a line for
// each pending start and each pending end with the days left from the day
// of start-up. Lines are gathered in a buffer and written in large blocks,
// so that a long report costs no system call per line.
#include "planner/duereport.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "calendar/daynum.h"
#include "console/output.h"
#include "console/pager.h"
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
  explicit ReportWriter(Pager* pager) : pager(pager), glyphs(pager != nullptr || isatty(STDOUT_FILENO) == 1) {
    buffer.reserve(blocksize + 256);
  }
  ~ReportWriter() { flush(); }
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  void add(std::string_view text) { buffer.append(text); }
  // A stored text; on a terminal its control characters become glyphs.
  void addfield(const char* text, std::size_t size) {
    const std::string_view field(text, strnlen(text, size));
    if (!glyphs || !hascontrol(field)) {
      buffer.append(field);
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
    buffer.append(digits, result.ptr);
  }
  // Called at the end of each line.
  void endline() {
    if (buffer.size() >= blocksize) flush();
  }
  void flush() {
    if (!buffer.empty()) {
      if (pager)
        pager->write(buffer);
      else
        conwrite(buffer);
    }
    buffer.clear();
  }

 private:
  Pager* pager;
  bool glyphs;
  std::string buffer;
};

// Writes the ending for d days and tells whether it needs attention now.
bool writeending(ReportWriter& out, int days) {
  if (days > 0) {
    out.add("due in ");
    out.addnumber(days);
    out.add(" days\n");
    return false;
  }
  out.add(days == 0 ? "DUE TODAY\n" : "OVERDUE\n");
  return true;
}

// Days from the day of start-up, counted as daysuntil counts them, with the
// reference read once for the whole report.
class DayCounter {
 public:
  DayCounter() {
    char today[9];
    startdate(today);
    valid_ = textdaynumber(today, today_);
  }
  int16_t daysto(const char* date) const {
    DayNumber n;
    return valid_ && textdaynumber(date, n) ? daysbetween(n, today_) : 0;
  }

 private:
  DayNumber today_ = 0;
  bool valid_ = false;
};

void startline(ReportWriter& out, const Task* task, const char* kind) {
  out.add("   Task:  ");
  out.addfield(task->description, sizeof task->description);
  out.add(kind);
}

}  // namespace

int duereport(Pager* pager) {
  ReportWriter out(pager);
  const DayCounter counter;
  int attention = 0;
  for (const Project* project = projectlist; project != nullptr; project = project->next) {
    out.add("\nProject:  ");
    out.addfield(project->name, sizeof project->name);
    out.add("\n");
    bool pending = false;
    for (const Task* task = project->tasks; task != nullptr; task = task->next) {
      if (taskdone(task)) continue;
      if (const char* start = scheduledstart(task)) {
        startline(out, task, " start is ");
        if (writeending(out, counter.daysto(start))) attention = 1;
        pending = true;
        out.endline();
      }
      if (const char* due = duedate(task)) {
        startline(out, task, " end   is ");
        if (writeending(out, counter.daysto(due))) attention = 1;
        pending = true;
        out.endline();
      }
    }
    if (!pending) out.add("   No pending tasks\n");
    out.endline();
  }
  return attention;
}
