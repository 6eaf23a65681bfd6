// The three-way merge of two versions of the data that grew apart from one
// base: this planner's records and the file another program saved since.
//
// A task is its whole content (five dates, two flags, description, waiting
// note), so an edit counts as a removal and an addition; a project is its
// name, and projects of the same name pair up in the order they stand.
// Starting from the file (theirs), each project loses the tasks that the
// base had and this planner no longer has, and gains, at their place in
// the task order, the tasks this planner has that the base had not (both
// counted as multisets). Projects this planner added come first, in its
// order; the others keep the file's order. A project deleted on one side
// goes only when the other side left it as the base had it; else it stays
// with that side's tasks. Both sides' edits of one task leave both
// versions. Nothing either side added is lost.
#pragma once

#include <string>

#include "store/records.h"

// Merges three project lists, each linked as projectlist is (next, prev,
// tasks). Takes all three: the base's records are discarded, and
// those of ours and theirs become the result or are discarded. A project
// record of ours that stays in the result stays the same record, so a
// pointer to it held elsewhere stays good; keep (a project of ours, or
// null) always stays, even where the merge would remove it.
Project* mergeprojects(Project* base, Project* ours, Project* theirs, const Project* keep);

// A task as the data file holds it: dates, flags as 0 or 1, and texts,
// a text of blanks only being the same as an empty one. Two tasks are the
// same task when their keys are equal.
std::string taskkey(const Task& task);
// Whether two tasks have equal keys, without making them.
bool sametask(const Task& a, const Task& b);
