// The date rules of a task, each written once: when a task is done or
// started, which date says that a start or an end is pending, what is due
// by a given day, and today's DateText. Whether a date is set at all is the
// DateText's own rule, dateisset.
//
// The due rules (scheduledstart, duedate, taskisdue) decide for the due-date
// report, the project counts, the listings and the status words alike.
#pragma once

#include "calendar/daynum.h"  // dateisset: whether a DateText is set
#include "store/recordreader.h"  // the columns of a date record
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
// The same rules read from the columns of a date record as it stands in a
// data file (from its "d", store/recordreader.h), as they read the Task a
// load makes of it: done, and the day of a pending start or of the due
// date that decides (false when there is none).
inline bool recorddone(const char* dates) { return dateisset(dates + ENDEDCOLUMN); }
inline bool recorddatecounts(const char* columns, DayNumber& day) {
  return dateisset(columns) && columnsdaynumber(columns, day);
}
inline bool recordstart(const char* dates, DayNumber& day) {
  return !dateisset(dates + STARTEDCOLUMN) && recorddatecounts(dates + SCHEDSTARTCOLUMN, day);
}
inline bool recorddue(const char* dates, DayNumber& day) {
  return recorddatecounts(dates + CURDUECOLUMN, day) || recorddatecounts(dates + ORIGDUECOLUMN, day);
}
// The same rules for one date record in one go, without a branch for each
// date, where each date they read that is set is a digit date (nearly every
// record): lines gets 1 for a pending start (its day in start), 2 for a due
// date that decides (its day in due), or both, or 0. False, with nothing
// decided, where a set date is no digit date: the rules one by one decide.
inline bool recordlines(const char* dates, int& lines, DayNumber& start, DayNumber& due) {
  const char* sched = dates + SCHEDSTARTCOLUMN;
  const char* cur = dates + CURDUECOLUMN;
  const char* orig = dates + ORIGDUECOLUMN;
  const bool schedset = dateisset(sched), curset = dateisset(cur), origset = dateisset(orig);
  if ((schedset & !isdigitdateword(sched)) | (curset & !isdigitdateword(cur)) | (origset & !isdigitdateword(orig)))
    return false;
  const bool open = !recorddone(dates);
  // A digit date always counts: the current date due, when set, decides.
  start = digitdaynumber(sched);
  due = digitdaynumber(curset ? cur : orig);
  lines = int(open & !dateisset(dates + STARTEDCOLUMN) & schedset) | int(open & (curset | origset)) << 1;
  return true;
}
// The due date a list shows: the current one when set, else the original
// one, set or blank.
const char* shownduedate(const Task* task);

// A date on or before the limit (both DateTexts).
bool dateby(const char* date, const char* limit);
// True when an open task needs attention by the limit (a DateText): its
// scheduled start, or its due date, on or before it.
bool taskisdue(const Task* task, const char* limit);

// Today's DateText (eight characters and a terminator): startdate gives the
// day the planner started on (the day the data was loaded), currentdate the
// day of this moment's clock.
void startdate(char (&date)[9]);
void currentdate(char (&date)[9]);
