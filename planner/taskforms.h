// The task forms: adding a task, and choosing a task to update or delete.
#pragma once

#include "store/records.h"

void newtask(Project* project);
void updatetask(Project* project);
// The task chosen from the project's task list (the list of the update
// screen), or nullptr when the user chose none.
Task* choosetask(const Project* project);
// The update form of a task of project chosen elsewhere (find); returns to
// the caller as updatetask does.
void updatechosen(Project* project, Task* task);
// The status word the task list shows: "Started", "Waiting", "Overdue",
// "OVERDUE", "Done", or "" (today the day of start-up).
const char* statusword(const Task* task);
