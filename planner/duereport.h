// The due-date report on standard output: every pending start and end of
// every project with the days left, "DUE TODAY" or "OVERDUE".
#pragma once

// 1 when a line ended in "DUE TODAY" or "OVERDUE", else 0.
int duereport();
