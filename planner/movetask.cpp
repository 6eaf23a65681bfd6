// Moving a task to another project.
#include "planner/movetask.h"

#include "planner/projectselect.h"
#include "planner/taskforms.h"
#include "planner/undo.h"

// Both choices are made before a list is touched, so backing out of either returns an empty text
// with nothing changed.
std::string movetask(Project* project) {
  if (projectlist == project && project->next == nullptr) return "No other project to move a task to";
  Task* task = choosetask(project);
  if (task == nullptr) return {};
  Project* to = selectotherproject(project);
  if (to == nullptr) return {};
  // Taken before the unlinking, for the undo record.
  Task* after = task->prev;
  unlinktask(project, task);
  addtask(to, task);
  recordmovedtask(task, project, after, to);
  changed = 1;
  return {};
}
