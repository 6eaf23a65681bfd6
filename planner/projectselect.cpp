// The project selection and its counts.
#include "planner/projectselect.h"

#include <span>

#include "console/forms.h"
#include "console/screen.h"
#include "planner/chooser.h"
#include "planner/loadsave.h"
#include "store/taskdates.h"

namespace {

// Draws the numbered project pages and returns the project picked. Both public selections go
// through selectfrom, which hands choosepaged the list, the project to leave out and a callback;
// the callback draws a page, counting each project's tasks afresh for its line.
const ScreenText selecttexts[] = {
    {1, 26, "DUEBOOK PROGRAM"},
    {3, 25, "Select a Project"},
    {5, 49, "--------Tasks-------"},
    {6, 50, "Total   Open    Due"},
};

constexpr int16_t firstlistrow = 7;

void showprojectline(int16_t row, int number, const Project* project, const char* today) {
  const ProjectCounts counts = countproject(project, today);
  shownumat(row, 1, int16_t(number));
  showstoredat(row, 8, projectname(project));
  shownumat(row, 49, int16_t(counts.total));
  shownumat(row, 56, int16_t(counts.open));
  shownumat(row, 63, int16_t(counts.due));
  choosableline(row, number);
}

// Draws one page of the selection: the head, then a line for each project.
void showpage(std::span<Project* const> page, const char* today) {
  newscreen();
  showtexts(selecttexts);
  // Numbers restart at 1 on each page: the third project stands in row 9 as number 3.
  int number = 0;
  for (const Project* project : page) {
    showprojectline(int16_t(firstlistrow + number), number + 1, project, today);
    ++number;
  }
}

// The selection of every project but skip (none when skip is null).
Project* selectfrom(const Project* skip) {
  // Must outlive the choosepaged call, as the callback holds a reference to it.
  char today[9];
  startdate(today);
  return choosepaged(
      projectlist, "project", [&today](std::span<Project* const> page) { showpage(page, today); }, skip);
}

}  // namespace

ProjectCounts countproject(const Project* project, const char* today) {
  ProjectCounts counts{0, 0, 0};
  for (const Task* task = project->tasks; task != nullptr; task = task->next) {
    ++counts.total;
    // A finished task counts in the total only: 5 tasks, 2 of them done and 1 open one due, give
    // 5, 3, 1.
    if (taskdone(task)) continue;
    ++counts.open;
    if (taskisdue(task, today)) ++counts.due;
  }
  return counts;
}

Project* selectproject() { return selectfrom(nullptr); }

Project* selectotherproject(const Project* except) { return selectfrom(except); }
