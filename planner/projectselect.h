// The project selection: the projects ten to a page, each with its Total,
// Open and Due counts as of start-up, and the number of the one wanted.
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
// The same selection without except: the projects a task of except can
// move to.
Project* selectotherproject(const Project* except);
