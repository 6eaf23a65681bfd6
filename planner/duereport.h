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
// The same, written only until changed() tells that the bytes changed (a
// mapped file cut short or written meanwhile), and then -1; wrote tells
// whether some of the report was out by then.
int duereportfrom(std::string_view bytes, bool (*changed)(), bool& wrote);
// The login check ("-f"): reads the data file once (readdata) and writes
// the report straight from its bytes, leaving the records to loaddata, for
// when the menus follow. Where the file is not read whole or holds a
// record the load skips, it loads first (loaddata, with its messages) and
// reports from the records. The report's result. The bytes are mapped
// from the file: should another program cut the file short or write it
// while they are read, the report is made again from a fresh load, after
// a warning where some of it was already out.
int reportbeforeload();
// Its part after readdata: read and bytes are what readdata gave.
int reportafterread(bool read, std::string_view bytes);
