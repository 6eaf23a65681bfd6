// Placeholder until the task forms are written.
#include "planner/taskforms.h"

void newtask(Project*) {}
void updatetask(Project*) {}
