// The iCalendar export: a VTODO per dated task, texts escaped, lines
// folded at 75 bytes of their UTF-8 form, CR LF line ends.
#include "planner/icsexport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "calendar/clock.h"
#include "calendar/daynum.h"
#include "console/output.h"
#include "planner/version.h"
#include "store/recordwalk.h"
#include "store/records.h"
#include "store/taskdates.h"
#include "store/taskuid.h"

namespace {

constexpr std::size_t foldwidth = 75;

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  auto operator<=>(const CalendarDate&) const = default;
};

// A date as the planner counts days to it (textdaynumber: the century
// window, a day past the end of its month running on into the next), so
// that a calendar shows the day the due-date report counts to. False for
// an unset date, a text that does not read as a date, or a year a calendar
// cannot write.
bool calendardate(const char* text, CalendarDate& date) {
  int16_t year, month, day;
  if (text == nullptr || !calendarday(text, year, month, day)) return false;
  date = {year, month, day};
  return year >= 1 && year <= 9999;
}

// Builds content lines, folding each one where its next character would
// pass 75 bytes: the rest follows on a line that begins with a blank.
class CalendarWriter {
 public:
  explicit CalendarWriter(std::string& out) : out_(out) {}

  void line(std::string_view name, std::string_view value) {
    put(name);
    put(":");
    put(value);
    endline();
  }
  void textline(std::string_view name, std::string_view text) {
    put(name);
    put(":");
    puttext(text);
    endline();
  }
  void dateline(std::string_view name, const CalendarDate& date) {
    char value[32];
    std::snprintf(value, sizeof value, "%04d%02d%02d", date.year, date.month, date.day);
    put(name);
    put(";VALUE=DATE:");
    put(value);
    endline();
  }
  // CATEGORIES: a list of texts, each escaped, separated by commas.
  void categoriesline(std::string_view project, bool milestone) {
    put("CATEGORIES:");
    puttext(project);
    if (milestone) put(notext(project) ? "Milestone" : ",Milestone");
    endline();
  }

 private:
  void put(std::string_view bytes) {
    for (const char c : bytes) {
      const std::size_t octets = conoctets(static_cast<unsigned char>(c));
      if (used_ + octets > foldwidth) {
        out_ += "\r\n ";
        used_ = 1;
      }
      out_ += c;
      used_ += octets;
    }
  }
  // TEXT values: backslash, semicolon and comma escaped; a control
  // character, which the format does not allow, becomes a blank.
  void puttext(std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\\' || c == ';' || c == ',') {
        const char escaped[2] = {'\\', c};
        put({escaped, 2});
      } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
        put(" ");
      } else {
        put({&c, 1});
      }
    }
  }
  void endline() {
    out_ += "\r\n";
    used_ = 0;
  }

  std::string& out_;
  std::size_t used_ = 0;
};

// The moment a task ended, for COMPLETED: the start of its day in local
// time, as UTC. False when the C library cannot place it.
bool completedstamp(const CalendarDate& date, char (&stamp)[20]) {
  const std::time_t moment = daystart(date.year, date.month, date.day);
  std::tm utc{};
  if (moment == std::time_t(-1) || gmtime_r(&moment, &utc) == nullptr) return false;
  return std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc) != 0;
}

void writetask(CalendarWriter& out, const Project* project, const Task* task, const std::string& uid,
               const char* stamp) {
  CalendarDate due, start, ended;
  const bool hasdue = calendardate(duedate(task), due);
  // DTSTART may not lie after DUE; a start planned after the due date is
  // left to the planner.
  const bool hasstart = calendardate(task->schedstart, start) && !(hasdue && start > due);

  out.line("BEGIN", "VTODO");
  out.textline("UID", uid);
  out.line("DTSTAMP", stamp);
  const std::string_view description = taskdescription(task);
  if (!notext(description)) out.textline("SUMMARY", description);
  if (hasstart) out.dateline("DTSTART", start);
  if (hasdue) out.dateline("DUE", due);
  const std::string_view name = projectname(project);
  if (!notext(name) || task->milestone != 0) out.categoriesline(name, task->milestone != 0);
  if (task->critical != 0) out.line("PRIORITY", "1");
  if (taskdone(task)) {
    out.line("STATUS", "COMPLETED");
    char completed[20];
    if (calendardate(task->ended, ended) && completedstamp(ended, completed)) out.line("COMPLETED", completed);
  }
  const std::string_view waiting = taskwaitingfor(task);
  if (!notext(waiting)) out.textline("DESCRIPTION", waiting);
  out.line("END", "VTODO");
}

// The calendar of the projects and tasks it is handed, written out a
// block at a time.
class CalendarExport : public RecordVisitor {
 public:
  explicit CalendarExport(const char* stamp) : out_(text_), stamp_(stamp) {
    out_.line("BEGIN", "VCALENDAR");
    out_.line("VERSION", "2.0");
    out_.line("PRODID", std::string("-//duebook//duebook ") + plannerversion + "//EN");
  }

  void project(const Project& project) override { project_ = project; }
  void task(const Task& task) override {
    CalendarDate date;
    if (!calendardate(duedate(&task), date) && !calendardate(task.schedstart, date)) return;
    writetask(out_, &project_, &task, uids_.uid(projectname(&project_), task), stamp_);
    if (text_.size() >= blocksize) flush();
  }

  void finish() {
    out_.line("END", "VCALENDAR");
    flush();
  }

 private:
  static constexpr std::size_t blocksize = 64 * 1024;

  void flush() {
    conwrite(text_);
    text_.clear();
  }

  std::string text_;
  CalendarWriter out_;
  const char* stamp_;
  UidMaker uids_;
  Project project_{};
};

}  // namespace

StoreReport icsexport(const std::string& path) {
  const std::time_t moment = std::time(nullptr);
  std::tm utc{};
  char stamp[20] = "19700101T000000Z";
  if (gmtime_r(&moment, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  CalendarExport calendar(stamp);
  StoreReport report;
  walkfile(path, calendar, report);
  // A file that could not be opened gives no calendar at all.
  if (report.failed != StoreStep::open) calendar.finish();
  return report;
}
