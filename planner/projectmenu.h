// The menu of one project: browse its tasks, add, update, print.
#pragma once

#include "store/records.h"

void projectmenu(Project* project);
void browseopen(Project* project);
void browseall(Project* project);
