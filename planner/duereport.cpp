// The due-date report: for every project a header line, then a line for
// each pending start and each pending end with the days left from the day
// of start-up. Lines are gathered in a buffer and written in large blocks,
// so that a long report costs no system call per line. The report of the
// data file is held, in the parts of its lines, until the file is read to
// its end: a record the load would skip, found anywhere, leaves the report
// to the load, whose messages come first.
#include "planner/duereport.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "calendar/daynum.h"
#include "planner/listout.h"
#include "planner/loadsave.h"
#include "store/datapaths.h"
#include "store/recordwalk.h"
#include "store/records.h"
#include "store/taskdates.h"

namespace {

constexpr std::size_t blocksize = 64 * 1024;

// Where the report's lines go: a project's header, the line of a project
// without pending tasks, and a task's start or end line for d days.
class ReportLines {
 public:
  virtual ~ReportLines() = default;
  virtual void project(std::string_view name) = 0;
  virtual void nopending() = 0;
  virtual void task(std::string_view description, bool start, int days) = 0;
};

// The lines as text, in blocks.
class ReportWriter : public ReportLines {
 public:
  explicit ReportWriter(Pager* pager) : out(pager) { buffer = std::make_unique<char[]>(buffersize); }
  ~ReportWriter() override { flush(); }
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  void project(std::string_view name) override {
    add("\nProject:  ");
    addfield(name);
    add("\n");
    endline();
  }
  void nopending() override {
    add("   No pending tasks\n");
    endline();
  }
  // "   Task:  ", the description, the kind of line and its ending.
  void task(std::string_view description, bool start, int days) override {
    add("   Task:  ");
    addfield(description);
    add(start ? " start is " : " end   is ");
    if (days > 0) {
      add("due in ");
      addnumber(days);
      add(" days\n");
    } else {
      add(days == 0 ? "DUE TODAY\n" : "OVERDUE\n");
    }
    endline();
  }

 private:
  void flush() {
    if (used != 0) out.write(std::string_view(buffer.get(), used));
    used = 0;
  }
  // Room for a block and the line that crosses its end.
  static constexpr std::size_t buffersize = blocksize + 1024;

  // A text is copied in behind the last; one that does not fit in what is
  // left goes out after the buffer, however long it is.
  void add(std::string_view text) {
    if (text.size() > buffersize - used) {
      flush();
      if (text.size() > buffersize) {
        out.write(text);
        return;
      }
    }
    std::memcpy(buffer.get() + used, text.data(), text.size());
    used += text.size();
  }
  // A stored text; on a terminal its control characters become glyphs.
  void addfield(std::string_view field) {
    if (!out.glyphs() || !hascontrol(field)) {
      add(field);
      return;
    }
    flush();
    out.writestored(field);
  }
  void addnumber(int value) {
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    add(std::string_view(digits, std::size_t(result.ptr - digits)));
  }
  // Called at the end of each line.
  void endline() {
    if (used >= blocksize) flush();
  }
  ListingOut out;
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
};

// The lines held in their parts, in blocks that never move, for replay:
// each a letter ("p" project, "n" no pending tasks, "s" start, "e" end),
// the days (two bytes), the length of its text (one byte) and the text.
class HeldLines : public ReportLines {
 public:
  void project(std::string_view name) override { put('p', 0, name); }
  void nopending() override { put('n', 0, {}); }
  void task(std::string_view description, bool start, int days) override {
    put(start ? 's' : 'e', days, description);
  }

  void replay(ReportLines& to) const {
    for (const auto& [block, used] : blocks_)
      for (std::size_t at = 0; at < used; at += partsize + std::uint8_t(block[at + 3])) {
        const char* part = block.get() + at;
        int16_t days;
        std::memcpy(&days, part + 1, sizeof days);
        const std::string_view text(part + partsize, std::uint8_t(part[3]));
        if (part[0] == 'p')
          to.project(text);
        else if (part[0] == 'n')
          to.nopending();
        else
          to.task(text, part[0] == 's', days);
      }
  }

 private:
  static constexpr std::size_t partsize = 4;  // the letter, the days, the length
  static_assert(sizeof Task::description <= 256 && sizeof Project::name <= 256, "a text's length in a byte");

  void put(char kind, int days, std::string_view text) {
    const std::size_t size = partsize + text.size();
    if (blocks_.empty() || blocksize - blocks_.back().second < size)
      blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(blocksize), 0);
    auto& [block, used] = blocks_.back();
    char* part = block.get() + used;
    part[0] = kind;
    const auto held = int16_t(days);
    std::memcpy(part + 1, &held, sizeof held);
    part[3] = char(std::uint8_t(text.size()));
    if (!text.empty()) std::memcpy(part + partsize, text.data(), text.size());
    used += size;
  }

  std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> blocks_;  // and the bytes used of each
};

// Days from the day of start-up, counted as daysuntil counts them, with the
// reference read once for the whole report.
class DayCounter {
 public:
  DayCounter() { valid_ = startday(today_); }
  int16_t daysto(DayNumber day) const { return valid_ ? daysbetween(day, today_) : 0; }

 private:
  DayNumber today_ = 0;
  bool valid_ = false;
};

// The report, fed with the projects in order, each followed by its tasks in
// order: from the records in memory, or straight from the data file.
class DueReport : public RecordVisitor {
 public:
  explicit DueReport(ReportLines& out) : out_(out) {}

  void project(const Project& project) override {
    closeproject();
    out_.project(projectname(&project));
    inproject_ = true;
  }

  void task(const Task& task) override {
    if (taskdone(&task)) return;
    const std::string_view description = taskdescription(&task);
    DayNumber day;
    if (scheduledstart(&task, day) != nullptr) line(description, true, day);
    if (duedate(&task, day) != nullptr) line(description, false, day);
  }

  // Ends the last project; 1 when a line's ending needs attention now.
  int finish() {
    closeproject();
    return attention_;
  }

 private:
  void line(std::string_view description, bool start, DayNumber day) {
    const int days = counter_.daysto(day);
    out_.task(description, start, days);
    if (days <= 0) attention_ = 1;
    pending_ = true;
  }

  void closeproject() {
    if (inproject_ && !pending_) out_.nopending();
    inproject_ = pending_ = false;
  }

  ReportLines& out_;
  const DayCounter counter_;
  int attention_ = 0;
  bool inproject_ = false;
  bool pending_ = false;
};

}  // namespace

int duereport(Pager* pager) {
  ReportWriter out(pager);
  DueReport report(out);
  for (const Project* project = projectlist; project != nullptr; project = project->next) {
    report.project(*project);
    for (const Task* task = project->tasks; task != nullptr; task = task->next) report.task(*task);
  }
  return report.finish();
}

int duereportfrom(const std::string& path) {
  HeldLines held;
  DueReport report(held);
  StoreReport walked;
  walkfile(path, report, walked);
  if (walked.failed != StoreStep::none || walked.skipped != 0) return -1;
  const int attention = report.finish();
  ReportWriter out(nullptr);
  held.replay(out);
  return attention;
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
