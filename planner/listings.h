// The listing menu and the unfinished-task listings.
#pragma once

#include "store/records.h"

// True when an open task needs attention by the limit (a DateText): not
// started and scheduled on or before it, or its due date (the current one,
// else the original one) on or before it.
bool taskisdue(const Task* task, const char* limit);

void listmenu();
void listproject();
// limit: a DateText, or nullptr for every unfinished task.
void listunfinished(const char* limit, const char* title);
void listoverdue();
