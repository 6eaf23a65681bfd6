// The date entry parser: turns a typed date field into a DateText in place.
//
// The entry is the caller's field text (at most 30 characters and its
// terminator, at least 9 bytes of storage); it is rewritten with the result,
// eight characters and a terminator, and nothing is written past it. Mode
// "b" allows any date, "p" no date after today, "f" no date before today.
//
// Results: 0 the entry was "today"/"yy/mm/dd" and now holds the reference
// date; 1 the result equals the entry's first eight characters as typed;
// 2 the entry was converted to a different date; 3 no date ("????????").
#pragma once

#include <cstdint>

constexpr int DATEENTRYSIZE = 31;  // 30 characters and the terminator

// Today's DateText, filled at the first parse of the run.
extern char todaytext[20];
extern bool todaytextset;

int16_t parsedate(char* entry, char mode);
// As parsedate, and also "yy/mm/dd +offset" / "yy/mm/dd -offset" counted
// from the typed date.
int16_t shiftdate(char* entry, char mode);
int16_t parsedatefrom(char* entry, char mode, const char* reference);
