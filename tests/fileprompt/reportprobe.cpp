// Runs the project report once for a small project (one milestone among
// other tasks), then shows "BACK" on row 1 and ends with exit code 0.
#include <cstdio>

#include "console/output.h"
#include "console/screen.h"
#include "planner/report.h"

int main() {
  Task tasks[3] = {};
  const char* descriptions[3] = {"Call the movers", "Design review", "Pack the office"};
  for (int i = 0; i < 3; ++i) {
    Task& task = tasks[i];
    std::snprintf(task.description, sizeof task.description, "%s", descriptions[i]);
    for (char* date : {task.schedstart, task.started, task.ended, task.curdue, task.origdue})
      std::snprintf(date, 9, "        ");
    task.next = i < 2 ? &tasks[i + 1] : nullptr;
    task.prev = i > 0 ? &tasks[i - 1] : nullptr;
  }
  tasks[1].milestone = 1;
  std::snprintf(tasks[1].origdue, 9, "26/12/01");
  std::snprintf(tasks[1].curdue, 9, "26/12/15");
  std::snprintf(tasks[1].started, 9, "26/12/02");

  Project project = {};
  std::snprintf(project.name, sizeof project.name, "Warehouse move");
  project.tasks = &tasks[0];
  project.lasttask = &tasks[2];

  printproject(&project);
  gotoxy(1, 1);
  conwrite("BACK");
  conflush();
  return 0;
}
