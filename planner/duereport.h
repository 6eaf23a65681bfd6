// The due-date report on standard output: every pending start and end of
// every project with the days left, "DUE TODAY" or "OVERDUE".
#pragma once

#include <string_view>

class Pager;

// 1 when a line ended in "DUE TODAY" or "OVERDUE", else 0. With a pager the
// report pauses after each screenful. On a terminal the control characters
// of stored texts show as glyphs.
int duereport(Pager* pager = nullptr);
// The same report of the projects in a data file's bytes, as the records a
// load of them would give, without building them: the same bytes and the
// same result. -1, having written nothing, when the bytes hold a record the
// load would skip (only the load can show its messages before the report).
int duereportfrom(std::string_view bytes);
// The report before the load, for the login check ("-f") and --report:
// reads the data file once (readdata) and writes the report straight from
// its bytes, leaving the records to a later load. Where the file is not
// read whole or holds a record the load skips, it calls load first, which
// builds the records and shows the load's notes as its caller shows them,
// and reports from the records. The report's result; -1, after the report
// of the records, when load returned false (the file was there but not read
// whole).
int reportbeforeload(bool (*load)());
