// The project report: a project's milestones, paged, to the printer ("prn"
// through lp), the terminal ("con") or a file.
#pragma once

#include <cstdio>

#include "store/records.h"

void printproject(Project* project);
// Writes the report's bytes to out, with date as the date text of every page.
void writereport(std::FILE* out, const Project* project, const char* date);
