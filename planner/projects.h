// Choosing, deleting and adding projects, and moving a task to another
// project.
#pragma once

#include <string>

#include "store/records.h"

struct ProjectCounts {
  int total;
  int open;
  int due;
};

// The Total, Open and Due counts of a project against today (a DateText).
ProjectCounts countproject(const Project* project, const char* today);

// The chosen project, or nullptr.
Project* selectproject();
// The same selection without except: the projects a task of except can
// move to.
Project* selectotherproject(const Project* except);
void deleteproject();
void chooseproject();
void newproject();
// Moves a task of project to another project: the task chooser, then the
// project chooser without project; the task joins the other list by its
// sort key. Gives a note for the menu's row 24 when there is no other
// project, else an empty text.
std::string movetask(Project* project);
