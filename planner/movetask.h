// Moving a task to another project: the task chooser, then the project
// chooser without the task's own project; the task joins the other list
// by its sort key, and the move can be undone.
#pragma once

#include <string>

#include "store/records.h"

// Moves a task of project to a project the user chooses. Gives a note for
// the menu's row 24 when there is no other project, else an empty text.
std::string movetask(Project* project);
