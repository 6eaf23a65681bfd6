// Choosing, deleting and adding projects.
#pragma once

#include "planner/projectselect.h"  // the selection that choosing and deleting show
#include "store/records.h"

void deleteproject();
void chooseproject();
void newproject();
