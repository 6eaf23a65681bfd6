// The week ahead: the due tasks gathered, sorted by their date and written
// a line each.
#include "planner/agenda.h"

#include <algorithm>
#include <string>
#include <vector>

#include "calendar/daynum.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/forms.h"
#include "planner/listout.h"
#include "planner/loadsave.h"
#include "store/records.h"
#include "store/taskdates.h"

namespace {

constexpr int screendays = 7;

struct AgendaLine {
  DayNumber day;      // of the due date that decides, its DateText in due
  int16_t days;       // from today; below 0 overdue
  const char* due;
  const Project* project;
  const Task* task;
};

std::string whentext(int days) {
  if (days == -1) return "1 day overdue";
  if (days < 0) return std::to_string(-days) + " days overdue";
  if (days == 0) return "today";
  if (days == 1) return "tomorrow";
  return "in " + std::to_string(days) + " days";
}

// The open tasks due by today plus days, in project and task order.
std::vector<AgendaLine> duetasks(DayNumber today, int days) {
  std::vector<AgendaLine> lines;
  for (const Project* project = projectlist; project != nullptr; project = project->next)
    for (const Task* task = project->tasks; task != nullptr; task = task->next) {
      DayNumber day;
      const char* due = taskdone(task) ? nullptr : duedate(task, day);
      if (due == nullptr) continue;
      if (day <= today + days) lines.push_back({day, daysbetween(day, today), due, project, task});
    }
  return lines;
}

}  // namespace

AgendaResult writeagenda(int days, Pager* pager) {
  DayNumber todaynumber;
  AgendaResult result;
  if (!startday(todaynumber)) return result;
  std::vector<AgendaLine> lines = duetasks(todaynumber, days);
  // Stable: tasks of one day keep their project and task order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const AgendaLine& a, const AgendaLine& b) { return a.day < b.day; });
  ListingOut out(pager);
  for (const AgendaLine& line : lines) {
    out.writestored(std::string_view(line.due, 8));
    out.write("  " + whentext(line.days) + "  ");
    out.writestored(projectname(line.project));
    out.write("  ");
    out.writestored(taskdescription(line.task));
    out.write("\n");
    if (line.days <= 0) result.attention = true;
  }
  result.lines = lines.size();
  return result;
}

void weekahead() {
  newscreen();
  Pager pager;
  if (writeagenda(screendays, &pager).lines == 0) pager.write("No open task is overdue or due in the next 7 days.\n");
  conwrite("\nPress any key to continue");
  waitkey();
}
