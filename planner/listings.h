// The listing menu and the unfinished-task listings.
#pragma once

#include "store/records.h"

void listmenu();
void listproject();
// limit: a DateText, or nullptr for every unfinished task.
void listunfinished(const char* limit, const char* title);
void listoverdue();
