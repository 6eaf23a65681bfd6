// Runs the project report once for a small project (one milestone among
// other tasks), then shows "BACK" on row 1 and ends with exit code 0.
// With a count as argument the project has that many milestones instead.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/output.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "planner/report.h"

namespace {

Task blanktask(const char* description) {
  Task task = {};
  setdescription(&task, description);
  for (char* date : {task.schedstart, task.started, task.ended, task.curdue, task.origdue})
    std::snprintf(date, 9, "        ");
  return task;
}

}  // namespace

int main(int argc, char** argv) {
  ignorewritesignals();  // as duebook's main
  std::vector<Task> tasks;
  if (argc > 1) {
    for (int i = std::atoi(argv[1]); i > 0; --i) {
      tasks.push_back(blanktask("A milestone"));
      tasks.back().milestone = 1;
    }
  } else {
    tasks = {blanktask("Call the movers"), blanktask("Design review"), blanktask("Pack the office")};
    Task& review = tasks[1];
    review.milestone = 1;
    std::snprintf(review.origdue, 9, "26/12/01");
    std::snprintf(review.curdue, 9, "26/12/15");
    std::snprintf(review.started, 9, "26/12/02");
  }
  for (size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].next = i + 1 < tasks.size() ? &tasks[i + 1] : nullptr;
    tasks[i].prev = i > 0 ? &tasks[i - 1] : nullptr;
  }

  Project project = {};
  std::snprintf(project.name, sizeof project.name, "Warehouse move");
  project.tasks = tasks.empty() ? nullptr : &tasks.front();

  printproject(&project);
  gotoxy(1, 1);
  conwrite("BACK");
  conflush();
  return 0;
}
