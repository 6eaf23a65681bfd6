// Placeholder until the project report is written.
#include "planner/report.h"

void printproject(Project*) {}
void writereport(std::FILE*, const Project*, const char*) {}
