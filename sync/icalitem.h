// One item of a vdir: a VCALENDAR holding one VTODO, read and written by
// libical. What the item's mapped properties say, in the terms of a task
// record (its view), and the task written into the item, changing only the
// mapped properties that differ and keeping every other one.
#pragma once

#include <libical/ical.h>

#include <memory>
#include <string>
#include <string_view>

#include "store/records.h"

struct IcalFree {
  void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
// A component libical made, freed with everything it holds.
using IcalPtr = std::unique_ptr<icalcomponent, IcalFree>;

// The calendar of an item's bytes: null unless they parse as one
// VCALENDAR.
IcalPtr parsecalendar(std::string_view bytes);
// The one VTODO of a calendar: null when it holds none or more than one.
icalcomponent* todoof(icalcomponent* calendar);
// Whether a calendar holds a VTODO at all (one, or more than one).
bool hastodo(icalcomponent* calendar);
// The item's text, folded and escaped by libical.
std::string calendartext(icalcomponent* calendar);
// The UID of a VTODO; empty when it has none.
std::string uidof(icalcomponent* todo);

// The properties the planner maps, one per field of a task.
enum ItemField {
  summaryfield,      // SUMMARY: the description
  notefield,         // DESCRIPTION: the waiting-for note
  startfield,        // DTSTART: the scheduled start
  duefield,          // DUE: the due date that decides
  origduefield,      // X-DUEBOOK-ORIGINAL-DUE
  startedfield,      // X-DUEBOOK-STARTED
  endedfield,        // COMPLETED, STATUS:COMPLETED
  statusfield,       // STATUS as a whole (IN-PROCESS for a started task)
  projectfield,      // CATEGORIES: the first entry other than "Milestone"
  milestonefield,    // CATEGORIES: "Milestone"
  criticalfield,     // PRIORITY 1-4
  ITEMFIELDS
};

enum class ItemStatus { open, inprocess, completed };

// An item's mapped properties as a task record holds them: texts in code
// page 437 ("?" for a character it lacks), cut to the record's widths;
// dates as DateTexts, unset where absent or outside 1980-2079; a date-time
// taken as its local date.
struct ItemView {
  Task task{};                // the dates, texts and flags; curdue is DUE
  std::string project;        // cut to a project name's width
  ItemStatus status = ItemStatus::open;
  bool datedend = false;      // ended comes from COMPLETED, not the day of the sync
  bool has[ITEMFIELDS] = {};  // which of the properties the item has
};

// The view of a VTODO; today is the DateText of the day of the sync, the
// date ended of an item that is completed without a COMPLETED.
ItemView readview(icalcomponent* todo, const char* today);
// The view an item written from the task alone would give.
ItemView taskview(std::string_view project, const Task& task, const char* today);
// Whether two views agree on a field.
bool samefield(const ItemView& a, const ItemView& b, ItemField field);

// Takes into task and project the fields in which item differs from base,
// the view the task was last in step with: every field where all is set,
// else only those the item has. A changed DUE sets the current date due
// only; X-DUEBOOK- properties an item lacks leave their dates alone (other
// programs may drop what they do not know); an item in process starts a
// task not started on today. True when the task changed.
bool takeview(const ItemView& item, const ItemView& base, bool all, Task& task, std::string& project,
              const char* today);

// A new item for the task: a VCALENDAR with one VTODO of the given UID.
IcalPtr newitem(const std::string& uid);
// Writes the task into the item's VTODO: each mapped property whose view
// differs from the task's, the others left as they are, then DTSTAMP and
// LAST-MODIFIED set to now and SEQUENCE raised (a new item gets none).
void puttask(icalcomponent* todo, std::string_view project, const Task& task, const char* today, bool raise);
