// Day numbers (Julian Day Numbers, proleptic Gregorian), weekdays, the
// century window of two-digit years, and the one comparison of DateTexts.
//
// A DateText is "yy/mm/dd" (eight characters and a terminator), or eight
// blanks when unset. Two-digit years 80-99 are 1980-1999, 00-79 are
// 2000-2079.
#pragma once

#include <cstdint>

using DayNumber = int32_t;

extern const char* const daynames[7];

DayNumber daynumber(int16_t day, int16_t month, int16_t year);
void fromdaynumber(DayNumber n, int16_t& day, int16_t& month, int16_t& year);
// Weekday index 0 (Sunday) to 6; name receives the day's name (10 bytes).
int16_t weekday(DayNumber n, char* name);
// Days from reference to date; both begin with yy/mm/dd.
int16_t daysuntil(const char* date, const char* reference);
// The two steps of daysuntil, for callers that count many dates from one
// reference: the day number of a text that begins with yy/mm/dd (false when
// it does not), and the distance between two day numbers in 16 bits.
bool textdaynumber(const char* text, DayNumber& n);
int16_t daysbetween(DayNumber date, DayNumber reference);
// textdaynumber of the DateText whose eight characters stand at columns,
// which need not end there (the columns of a date record).
bool columnsdaynumber(const char* columns, DayNumber& n);

// The full year of a two-digit year through the century window.
int fullyear(int yy);

// Reads "yy/mm/dd" at the start of text as the scan "%d/%d/%d" does (blanks
// before a number skipped, a sign allowed, the rest ignored); false when the
// text does not begin with three such numbers.
bool scandate(const char* text, int& yy, int& mm, int& dd);

// Whether the first eight characters are six digits and two slashes, as
// in "yy/mm/dd" (a set date as this system writes it).
bool isdigitdate(const char* text);

// A DateText is set unless its first character is a blank.
inline bool dateisset(const char* date) { return date[0] != ' '; }

// Orders two DateTexts (their first eight characters): an unset date (first
// character blank) before every set date, set digit dates in date order
// through the century window, other texts in a consistent total order.
// Result below, equal to or above 0, as strcmp.
int datecompare(const char* a, const char* b);
// The same order as one integer, for sorting many tasks: 0 for eight
// blanks, above 0 for a digit date ("yy/mm/dd", the century window
// applied); -1 for any other text, which only datecompare orders.
int32_t dateorder(const char* date);
