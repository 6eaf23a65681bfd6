// Choosing, deleting and adding projects.
#pragma once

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
void deleteproject();
void chooseproject();
void newproject();
