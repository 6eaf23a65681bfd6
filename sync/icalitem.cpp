// A vdir item through libical: the view of its mapped properties and the
// task written into it.
#include "sync/icalitem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/codepage.h"
#include "base/utf8.h"
#include "calendar/clock.h"
#include "calendar/daynum.h"
#include "store/taskdates.h"

namespace {

constexpr std::size_t PROJECTMAX = sizeof Project::name - 1;
constexpr const char* MILESTONE = "Milestone";
constexpr const char* ORIGINALDUE = "X-DUEBOOK-ORIGINAL-DUE";
constexpr const char* STARTED = "X-DUEBOOK-STARTED";

// UTF-8 text as a record holds it: code page 437, "?" for what the code
// page lacks, a blank for a control character (a record is one line),
// cut to width.
std::string cp437text(const char* utf8, std::size_t width) {
  std::string out;
  const std::string_view text = utf8 == nullptr ? "" : utf8;
  for (std::size_t i = 0; i < text.size() && out.size() < width;) {
    const long c = nextutf8(text, i);
    if (c < 0) {
      out += '?';
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      const int code = cp437fromunicode(static_cast<char32_t>(c));
      out += code < 0 ? '?' : static_cast<char>(code);
    }
  }
  return out;
}

// A record's text as UTF-8; its control characters, which iCalendar texts
// may not hold, become blanks.
std::string utf8text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80)
      out += cp437utf8(byte);
    else if (iscontrol(byte))
      out += ' ';
    else
      out += c;
  }
  return out;
}

// A DateText of a calendar date: unset outside the years it can write.
void setdatetext(char (&field)[9], int year, int month, int day) {
  if (year < 1980 || year > 2079 || month < 1 || month > 12 || day < 1 || day > 31) {
    std::memcpy(field, "        ", 9);
    return;
  }
  formatdate(field, year, month, day);
}

// The date a DateText gives, as the planner counts to it; false when unset
// or no date.
bool icaldate(const char* text, icaltimetype& date) {
  int16_t year, month, day;
  if (!calendarday(text, year, month, day)) return false;
  date = icaltime_null_date();
  date.year = year;
  date.month = month;
  date.day = day;
  return true;
}

// The zone of a date-time: UTC, the one its TZID names (the calendar's own
// VTIMEZONE, else libical's from the system's zone files), or none for a
// floating time.
icaltimezone* zoneof(icalproperty* property, const icaltimetype& time) {
  if (icaltime_is_utc(time)) return icaltimezone_get_utc_timezone();
  icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
  if (tzid == nullptr) return nullptr;
  const char* name = icalparameter_get_tzid(tzid);
  for (icalcomponent* up = icalproperty_get_parent(property); up != nullptr; up = icalcomponent_get_parent(up))
    if (icalcomponent_isa(up) == ICAL_VCALENDAR_COMPONENT)
      if (icaltimezone* own = icalcomponent_get_timezone(up, name)) return own;
  return icaltimezone_get_builtin_timezone(name);
}

// A date or date-time property as a DateText: a date-time is taken as its
// local date. False when the property is absent.
bool readdate(icalcomponent* todo, icalproperty_kind kind, char (&field)[9]) {
  icalproperty* property = icalcomponent_get_first_property(todo, kind);
  if (property == nullptr) return false;
  const icaltimetype time = icalvalue_get_datetime(icalproperty_get_value(property));
  int year = time.year, month = time.month, day = time.day;
  if (!time.is_date && !icaltime_is_null_time(time)) {
    if (icaltimezone* zone = zoneof(property, time)) {
      const std::time_t moment = icaltime_as_timet_with_zone(time, zone);
      std::tm local{};
      if (localtime_r(&moment, &local) != nullptr) {
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
      }
    }
  }
  setdatetext(field, year, month, day);
  return true;
}

icalproperty* xproperty(icalcomponent* todo, const char* name) {
  for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_X_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(todo, ICAL_X_PROPERTY))
    if (const char* x = icalproperty_get_x_name(p); x != nullptr && strcasecmp(x, name) == 0) return p;
  return nullptr;
}

// An X-DUEBOOK- date, YYYYMMDD (a date-time's time ignored).
bool readxdate(icalcomponent* todo, const char* name, char (&field)[9]) {
  icalproperty* property = xproperty(todo, name);
  if (property == nullptr) return false;
  const char* value = icalproperty_get_value_as_string(property);
  int year = 0, month = 0, day = 0;
  if (value == nullptr || std::sscanf(value, "%4d%2d%2d", &year, &month, &day) != 3) year = 0;
  setdatetext(field, year, month, day);
  return true;
}

std::vector<std::string> categoriesof(icalcomponent* todo) {
  std::vector<std::string> entries;
  for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY); p != nullptr;
       p = icalcomponent_get_next_property(todo, ICAL_CATEGORIES_PROPERTY))
    if (const char* value = icalproperty_get_categories(p); value != nullptr) entries.emplace_back(value);
  return entries;
}

void removeall(icalcomponent* todo, icalproperty_kind kind) {
  while (icalproperty* p = icalcomponent_get_first_property(todo, kind)) {
    icalcomponent_remove_property(todo, p);
    icalproperty_free(p);
  }
}

void removex(icalcomponent* todo, const char* name) {
  while (icalproperty* p = xproperty(todo, name)) {
    icalcomponent_remove_property(todo, p);
    icalproperty_free(p);
  }
}

icaltimetype utcnow() { return icaltime_from_timet_with_zone(std::time(nullptr), 0, icaltimezone_get_utc_timezone()); }

// The moment a task ended, for COMPLETED: the start of its day in local
// time, in UTC.
icaltimetype completedmoment(const icaltimetype& date) {
  return icaltime_from_timet_with_zone(daystart(date.year, date.month, date.day), 0, icaltimezone_get_utc_timezone());
}

void writetext(icalcomponent* todo, icalproperty_kind kind, std::string_view text) {
  removeall(todo, kind);
  if (notext(text)) return;
  icalproperty* property = icalproperty_new(kind);
  icalproperty_set_value(property, icalvalue_new_text(utf8text(text).c_str()));
  icalcomponent_add_property(todo, property);
}

void writedate(icalcomponent* todo, icalproperty_kind kind, const char* text) {
  removeall(todo, kind);
  icaltimetype date;
  if (text == nullptr || !icaldate(text, date)) return;
  icalproperty* property = icalproperty_new(kind);
  icalproperty_set_value(property, icalvalue_new_date(date));
  icalcomponent_add_property(todo, property);
}

void writexdate(icalcomponent* todo, const char* name, const char* text) {
  removex(todo, name);
  icaltimetype date;
  if (!icaldate(text, date)) return;
  char value[40];  // room for any ints, though the date's fields are small
  std::snprintf(value, sizeof value, "%04d%02d%02d", date.year, date.month, date.day);
  icalproperty* property = icalproperty_new_x(value);
  icalproperty_set_x_name(property, name);
  icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATE));
  icalcomponent_add_property(todo, property);
}

// The entry of CATEGORIES that is the project: the first other than
// "Milestone" that is not blank as a record holds it; -1 when none is.
int projectentry(const std::vector<std::string>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i] != MILESTONE && !notext(cp437text(entries[i].c_str(), PROJECTMAX))) return int(i);
  return -1;
}

// CATEGORIES: the project first, "Milestone" for a milestone, then the
// entries of other programs the item had. libical writes an entry's comma
// as it stands, so a project name with one reads back as two entries, the
// first of them the project: the task's view of its item (taskview) reads
// the same, and such a project stays where it is.
void writecategories(icalcomponent* todo, std::string_view project, bool milestone) {
  std::vector<std::string> old = categoriesof(todo);
  std::vector<std::string> entries;
  // libical reads an entry without the blanks around it: a name that is
  // blank, or "Milestone", then reads as no project.
  const std::string name = utf8text(project);
  const std::size_t first = name.find_first_not_of(' ');
  const bool named =
      first != std::string::npos && name.substr(first, name.find_last_not_of(' ') + 1 - first) != MILESTONE;
  if (!notext(project)) entries.push_back(name);
  if (milestone) entries.emplace_back(MILESTONE);
  // With no name that reads as one, another entry would read as the
  // project.
  const int replaced = projectentry(old);
  for (int i = 0; named && i < int(old.size()); ++i)
    if (i != replaced && old[i] != MILESTONE) entries.push_back(std::move(old[i]));
  removeall(todo, ICAL_CATEGORIES_PROPERTY);
  for (const std::string& entry : entries) icalcomponent_add_property(todo, icalproperty_new_categories(entry.c_str()));
}

void writestatus(icalcomponent* todo, const Task& task) {
  removeall(todo, ICAL_STATUS_PROPERTY);
  const icalproperty_status status = taskdone(&task)      ? ICAL_STATUS_COMPLETED
                                     : taskstarted(&task) ? ICAL_STATUS_INPROCESS
                                                          : ICAL_STATUS_NEEDSACTION;
  icalcomponent_add_property(todo, icalproperty_new_status(status));
}

void writeended(icalcomponent* todo, const Task& task) {
  removeall(todo, ICAL_COMPLETED_PROPERTY);
  icaltimetype date;
  if (icaldate(task.ended, date)) icalcomponent_add_property(todo, icalproperty_new_completed(completedmoment(date)));
}

void writecritical(icalcomponent* todo, bool critical) {
  icalproperty* priority = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY);
  const int now = priority != nullptr ? icalproperty_get_priority(priority) : 0;
  if (critical == (now >= 1 && now <= 4)) return;
  removeall(todo, ICAL_PRIORITY_PROPERTY);
  if (critical) icalcomponent_add_property(todo, icalproperty_new_priority(1));
}

// Writes the chosen fields of the task, each replacing what the item had.
void writefields(icalcomponent* todo, std::string_view project, const Task& task, const bool (&chosen)[ITEMFIELDS]) {
  if (chosen[summaryfield]) writetext(todo, ICAL_SUMMARY_PROPERTY, fieldtext(task.description));
  if (chosen[notefield]) writetext(todo, ICAL_DESCRIPTION_PROPERTY, fieldtext(task.waitingfor));
  if (chosen[duefield]) writedate(todo, ICAL_DUE_PROPERTY, duedate(&task));
  if (chosen[startfield]) {
    // DTSTART may not lie after DUE: a start planned after the due date
    // stays the planner's.
    icaltimetype start, due;
    const bool late = icaldate(task.schedstart, start) && duedate(&task) != nullptr &&
                      icaldate(duedate(&task), due) && icaltime_compare_date_only(start, due) > 0;
    writedate(todo, ICAL_DTSTART_PROPERTY, late ? nullptr : task.schedstart);
  }
  if (chosen[origduefield]) writexdate(todo, ORIGINALDUE, task.origdue);
  if (chosen[startedfield]) writexdate(todo, STARTED, task.started);
  if (chosen[endedfield]) writeended(todo, task);
  if (chosen[statusfield]) writestatus(todo, task);
  if (chosen[projectfield] || chosen[milestonefield]) writecategories(todo, project, task.milestone != 0);
  if (chosen[criticalfield]) writecritical(todo, task.critical != 0);
}

// Standard error sent to /dev/null for the life of the object: libical's
// parser writes a line there for each fault it meets in a file, which
// would land on the planner's screen or among a command's messages; the
// sync names a file that does not parse itself.
class QuietErrors {
 public:
  QuietErrors() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietErrors() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

IcalPtr parsecalendar(std::string_view bytes) {
  const std::string text(bytes);
  const QuietErrors quiet;
  IcalPtr calendar(icalparser_parse_string(text.c_str()));
  if (calendar && icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) calendar.reset();
  return calendar;
}

icalcomponent* todoof(icalcomponent* calendar) {
  icalcomponent* todo = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT);
  if (todo == nullptr || icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT) != nullptr) return nullptr;
  return todo;
}

bool hastodo(icalcomponent* calendar) {
  return icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT) != nullptr;
}

std::string calendartext(icalcomponent* calendar) {
  const std::unique_ptr<char, decltype(&std::free)> text(icalcomponent_as_ical_string_r(calendar), &std::free);
  return text ? std::string(text.get()) : std::string();
}

std::string uidof(icalcomponent* todo) {
  const char* uid = icalcomponent_get_uid(todo);
  return uid != nullptr ? uid : "";
}

ItemView readview(icalcomponent* todo, const char* today) {
  ItemView view;
  view.task = emptytask();
  Task& task = view.task;
  if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_SUMMARY_PROPERTY)) {
    view.has[summaryfield] = true;
    setdescription(&task, cp437text(icalproperty_get_summary(p), TASKTEXTMAX));
  }
  if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_DESCRIPTION_PROPERTY)) {
    view.has[notefield] = true;
    setwaitingfor(&task, cp437text(icalproperty_get_description(p), TASKTEXTMAX));
  }
  view.has[startfield] = readdate(todo, ICAL_DTSTART_PROPERTY, task.schedstart);
  view.has[duefield] = readdate(todo, ICAL_DUE_PROPERTY, task.curdue);
  view.has[origduefield] = readxdate(todo, ORIGINALDUE, task.origdue);
  view.has[startedfield] = readxdate(todo, STARTED, task.started);
  if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_STATUS_PROPERTY)) {
    view.has[statusfield] = true;
    const icalproperty_status status = icalproperty_get_status(p);
    view.status = status == ICAL_STATUS_COMPLETED  ? ItemStatus::completed
                  : status == ICAL_STATUS_INPROCESS ? ItemStatus::inprocess
                                                    : ItemStatus::open;
  }
  view.datedend = readdate(todo, ICAL_COMPLETED_PROPERTY, task.ended) && dateisset(task.ended);
  if (view.datedend) view.status = ItemStatus::completed;
  if (view.status == ItemStatus::completed && !view.datedend) std::memcpy(task.ended, today, 9);
  view.has[endedfield] = view.has[statusfield] || view.datedend;
  const std::vector<std::string> categories = categoriesof(todo);
  view.has[milestonefield] = !categories.empty();
  for (const std::string& entry : categories)
    if (entry == MILESTONE) task.milestone = 1;
  const int project = projectentry(categories);
  view.has[projectfield] = project >= 0;
  view.project = project >= 0 ? cp437text(categories[project].c_str(), PROJECTMAX) : "Inbox";
  if (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY)) {
    view.has[criticalfield] = true;
    const int priority = icalproperty_get_priority(p);
    task.critical = priority >= 1 && priority <= 4;
  }
  return view;
}

ItemView taskview(std::string_view project, const Task& task, const char* today) {
  IcalPtr item = newitem("view");
  bool all[ITEMFIELDS];
  std::fill(std::begin(all), std::end(all), true);
  writefields(todoof(item.get()), project, task, all);
  // Read from the text, as the file will be: libical writes some values
  // otherwise than it holds them (a comma in a category parts two entries).
  const IcalPtr written = parsecalendar(calendartext(item.get()));
  return readview(todoof(written.get()), today);
}

bool samefield(const ItemView& a, const ItemView& b, ItemField field) {
  const Task& x = a.task;
  const Task& y = b.task;
  switch (field) {
    case summaryfield: return fieldtext(x.description) == fieldtext(y.description);
    case notefield: return fieldtext(x.waitingfor) == fieldtext(y.waitingfor);
    case startfield: return std::strcmp(x.schedstart, y.schedstart) == 0;
    case duefield: return std::strcmp(x.curdue, y.curdue) == 0;
    case origduefield: return std::strcmp(x.origdue, y.origdue) == 0;
    case startedfield: return std::strcmp(x.started, y.started) == 0;
    case endedfield:
      // Completed with no date of its own agrees with any date ended.
      if (dateisset(x.ended) != dateisset(y.ended)) return false;
      return !dateisset(x.ended) || !a.datedend || !b.datedend || std::strcmp(x.ended, y.ended) == 0;
    case statusfield: return a.status == b.status;
    case projectfield: return a.project == b.project;
    case milestonefield: return (x.milestone != 0) == (y.milestone != 0);
    case criticalfield: return (x.critical != 0) == (y.critical != 0);
    case ITEMFIELDS: break;
  }
  return true;
}

bool takeview(const ItemView& item, const ItemView& base, bool all, Task& task, std::string& project,
              const char* today) {
  const Task before = task;
  const std::string projectbefore = project;
  const auto take = [&](ItemField field) {
    const bool counts = item.has[field] || (all && field != origduefield && field != startedfield);
    return counts && !samefield(item, base, field);
  };
  const Task& from = item.task;
  if (take(summaryfield)) std::memcpy(task.description, from.description, sizeof task.description);
  if (take(notefield)) std::memcpy(task.waitingfor, from.waitingfor, sizeof task.waitingfor);
  if (take(startfield)) std::memcpy(task.schedstart, from.schedstart, 9);
  if (take(duefield)) std::memcpy(task.curdue, from.curdue, 9);
  if (take(origduefield)) std::memcpy(task.origdue, from.origdue, 9);
  if (take(startedfield)) std::memcpy(task.started, from.started, 9);
  if (take(endedfield) || take(statusfield)) {
    if (item.status != ItemStatus::completed)
      std::memcpy(task.ended, "        ", 9);
    else if (item.datedend || !taskdone(&task))
      std::memcpy(task.ended, from.ended, 9);
    if (item.status == ItemStatus::inprocess && !taskstarted(&task)) std::memcpy(task.started, today, 9);
    // Set back from in process to open elsewhere, its date started not
    // changed with it: not started.
    if (item.status == ItemStatus::open && base.status == ItemStatus::inprocess && !take(startedfield))
      std::memcpy(task.started, "        ", 9);
  }
  if (take(projectfield)) project = item.project;
  if (take(milestonefield)) task.milestone = from.milestone;
  if (take(criticalfield)) task.critical = from.critical;
  return project != projectbefore || std::memcmp(&before, &task, sizeof task) != 0;
}

IcalPtr newitem(const std::string& uid) {
  IcalPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//duebook//duebook//EN"));
  icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
  icalcomponent_set_uid(todo, uid.c_str());
  icalcomponent_add_component(calendar.get(), todo);
  return calendar;
}

void puttask(icalcomponent* todo, std::string_view project, const Task& task, const char* today, bool raise) {
  const ItemView now = readview(todo, today);
  const ItemView wanted = taskview(project, task, today);
  bool chosen[ITEMFIELDS];
  for (int field = 0; field < ITEMFIELDS; ++field)
    chosen[field] = !samefield(now, wanted, static_cast<ItemField>(field));
  writefields(todo, project, task, chosen);
  const icaltimetype stamp = utcnow();
  icalcomponent_set_dtstamp(todo, stamp);
  removeall(todo, ICAL_LASTMODIFIED_PROPERTY);
  icalcomponent_add_property(todo, icalproperty_new_lastmodified(stamp));
  if (raise) {
    const int sequence = icalcomponent_get_first_property(todo, ICAL_SEQUENCE_PROPERTY) != nullptr
                             ? icalcomponent_get_sequence(todo)
                             : 0;
    icalcomponent_set_sequence(todo, sequence + 1);
  }
}
