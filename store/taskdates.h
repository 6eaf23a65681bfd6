// The date rules of a task, each written once: when a task is done or
// started, which date says that a start or an end is pending, and what is
// due by a given day. Whether a date is set at all is the DateText's own
// rule, dateisset.
//
// The due rules (scheduledstart, duedate, taskisdue) decide for the due-date
// report, the project counts, the listings and the status words alike.
#pragma once

#include "calendar/daynum.h"  // dateisset: whether a DateText is set
#include "store/records.h"

// Done: the task has a date ended. Started: it has a date started.
bool taskdone(const Task* task);
bool taskstarted(const Task* task);

// The scheduled start of a task that has not started yet, or nullptr (no
// scheduled start, or already started).
const char* scheduledstart(const Task* task);
// The due date that decides: the current date due when it is set, else the
// original date due when that is set, else nullptr.
const char* duedate(const Task* task);
// The same two, with the day number of the date they give, for counting
// days to it without reading it again.
const char* scheduledstart(const Task* task, DayNumber& day);
const char* duedate(const Task* task, DayNumber& day);
// The due date a list shows: the current one when set, else the original
// one, set or blank.
const char* shownduedate(const Task* task);

// A date on or before the limit (both DateTexts).
bool dateby(const char* date, const char* limit);
// True when an open task needs attention by the limit (a DateText): its
// scheduled start, or its due date, on or before it.
bool taskisdue(const Task* task, const char* limit);
