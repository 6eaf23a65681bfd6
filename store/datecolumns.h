// The columns of a task's date record, shared by the data file's writer and
// the merge's task key.
#pragma once

#include <string>

#include "store/records.h"

// The columns of a task's date record after its "d": the five dates and
// the two flags, written as "1" when not 0.
void appenddatecolumns(std::string& out, const Task& task);
