// The due-date report on standard output: every pending start and end of
// every project with the days left, "DUE TODAY" or "OVERDUE".
#pragma once

#include <string>

class Pager;

// 1 when a line ended in "DUE TODAY" or "OVERDUE", else 0. With a pager the
// report pauses after each screenful. On a terminal the control characters
// of stored texts show as glyphs.
int duereport(Pager* pager = nullptr);
// The same report of the data file at path, read once, a block at a time,
// without a copy of the file and without building the records: the parts
// of its lines are held until the file is read to its end, then written.
// -1, having written nothing, when the file cannot be read whole or holds
// a record the load would skip (only the load can show its messages, and
// they come before the report).
int duereportfrom(const std::string& path);
// The report before the load, for the login check ("-f") and --report:
// from the data file (duereportfrom), leaving the records to a later load
// (loadafterreport). Where the file cannot be reported so, it calls load
// first, which builds the records and shows the load's notes as its caller
// shows them, and reports from the records. The report's result; -1, after
// the report of the records, when load returned false (the file was there
// but not read whole).
int reportbeforeload(bool (*load)());
