// Choosing, deleting and adding projects, and moving a task to another
// project. The selection shows the projects ten to a page with their Total,
// Open and Due counts as of start-up.
#include "planner/projects.h"

#include <cstring>
#include <span>
#include <string>

#include "console/forms.h"
#include "console/screen.h"
#include "planner/chooser.h"
#include "planner/loadsave.h"
#include "planner/projectmenu.h"
#include "planner/taskforms.h"
#include "planner/undo.h"
#include "store/taskdates.h"

namespace {

const ScreenText selecttexts[] = {
    {1, 26, "DUEBOOK PROGRAM"},
    {3, 25, "Select a Project"},
    {5, 49, "--------Tasks-------"},
    {6, 50, "Total   Open    Due"},
};

const ScreenText newprojecttexts[] = {
    {6, 26, "DUEBOOK PROGRAM"},
    {8, 25, "Add a New Project"},
    {10, 16, "Enter the project:"},
};

constexpr int16_t firstlistrow = 7;
constexpr int newnamewidth = 37;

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
  int number = 0;
  for (const Project* project : page) {
    showprojectline(int16_t(firstlistrow + number), number + 1, project, today);
    ++number;
  }
}

bool nameisempty(const char* name) { return name[0] == ' ' || name[0] == '\0'; }

// The selection of every project but skip (none when skip is null).
Project* selectfrom(const Project* skip) {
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
    if (taskdone(task)) continue;
    ++counts.open;
    if (taskisdue(task, today)) ++counts.due;
  }
  return counts;
}

Project* selectproject() { return selectfrom(nullptr); }

Project* selectotherproject(const Project* except) { return selectfrom(except); }

void deleteproject() {
  Project* project = selectproject();
  if (project == nullptr) return;
  newscreen();
  const std::string_view name = projectname(project);
  showat(1, 1, "Are you sure you want to delete");
  showstoredat(1, 33, name);
  int16_t answer = 0;
  flagfield(1, int16_t(35 + name.size()), &answer);
  editfields();
  if (answer == 0) return;
  unlinkproject(project);
  recorddeletedproject(project);
  changed = 1;
}

void chooseproject() {
  Project* project = selectproject();
  if (project != nullptr) projectmenu(project);
}

void newproject() {
  Project* project = newprojectrecord();
  std::memset(project->name, ' ', newnamewidth);
  project->name[newnamewidth] = '\0';

  newscreen();
  showtexts(newprojecttexts);
  textfield(10, 37, project->name);
  if (editfields() == 0) {
    discardproject(project);
    return;
  }
  trimright(project->name);
  if (nameisempty(project->name)) {
    discardproject(project);
    return;
  }
  pushproject(project);
  recordaddedproject(project);
  changed = 1;
  projectmenu(project);
}

std::string movetask(Project* project) {
  if (projectlist == project && project->next == nullptr) return "No other project to move a task to";
  Task* task = choosetask(project);
  if (task == nullptr) return {};
  Project* to = selectotherproject(project);
  if (to == nullptr) return {};
  Task* after = task->prev;
  unlinktask(project, task);
  addtask(to, task);
  recordmovedtask(task, project, after, to);
  changed = 1;
  return {};
}
