// The tasks as an iCalendar file (RFC 5545), for calendars and task lists
// to import or subscribe to: one VTODO for each task that has a due date or
// a scheduled start, in project and task order.
//
// Fields of a VTODO: UID from the project name, the description and the
// original date due (so that a calendar importing the file again updates
// its entries instead of doubling them); SUMMARY the description; DUE the
// current date due, else the original one; DTSTART the scheduled start;
// CATEGORIES the project name, and "Milestone" for a milestone; PRIORITY 1
// on the critical path; STATUS:COMPLETED and COMPLETED when ended;
// DESCRIPTION the waiting-for note. The due date and whether a task is done
// follow the planner's own rules (store/taskdates.h); a date text that
// does not read as a date counts as unset.
#pragma once

#include <string>

#include "store/storereport.h"

// Writes the calendar of the data file at path, read a block at a time,
// with the current time as every entry's DTSTAMP, to standard output
// (conwrite: the caller flushes and checks it): code page 437 text with
// CR LF line ends, its lines folded so that none is longer than 75 bytes
// once conwrite has turned it into UTF-8. The notes of the read are in the
// report; a file that cannot be opened gives no calendar at all.
StoreReport icsexport(const std::string& path);
