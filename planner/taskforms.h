// The task forms: adding a task, and choosing a task to update or delete.
#pragma once

#include "store/records.h"

void newtask(Project* project);
void updatetask(Project* project);
