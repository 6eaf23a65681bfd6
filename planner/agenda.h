// The week ahead: the open tasks that are overdue or due from today to
// today plus a number of days (both included), by the due date that
// decides (store/taskdates.h duedate; scheduled starts do not count), one
// line each, sorted by that date, ties in project and task order:
//
//   "yy/mm/dd  <when>  <project>  <description>"
//
// where <when> is "3 days overdue", "1 day overdue", "today", "tomorrow" or
// "in 4 days". Today is the day of start-up, as the due-date report counts.
#pragma once

#include <cstddef>

class Pager;

struct AgendaResult {
  std::size_t lines = 0;
  bool attention = false;  // a task is due today or overdue
};

// Writes the lines for the days after today to standard output, through
// pager when there is one.
AgendaResult writeagenda(int days, Pager* pager = nullptr);

// The listing menu's "N": the next seven days on a cleared screen, paged,
// then a key back to the menu.
void weekahead();
