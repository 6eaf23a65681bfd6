// The due-date report on standard output: every pending start and end of
// every project with the days left, "DUE TODAY" or "OVERDUE".
#pragma once

class Pager;

// 1 when a line ended in "DUE TODAY" or "OVERDUE", else 0. With a pager the
// report pauses after each screenful. On a terminal the control characters
// of stored texts show as glyphs.
int duereport(Pager* pager = nullptr);
