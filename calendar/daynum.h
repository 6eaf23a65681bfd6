// Day numbers (Julian Day Numbers, proleptic Gregorian), weekdays, the
// century window of two-digit years, and the one comparison of DateTexts.
//
// A DateText is "yy/mm/dd" (eight characters and a terminator), or eight
// blanks when unset. Two-digit years 80-99 are 1980-1999, 00-79 are
// 2000-2079.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/ascii.h"

using DayNumber = int32_t;

extern const char* const daynames[7];

constexpr DayNumber daynumber(int16_t day, int16_t month, int16_t year) {
  // The year counted from March: January and February belong to the year
  // before.
  const int32_t early = month <= 2;
  const int32_t m = month - 3 + 12 * early;
  const int16_t y = static_cast<int16_t>(year - early);
  const int32_t cent = y / 100;
  const int32_t ya = y - 100 * cent;
  return (146097 * cent) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119;
}
void fromdaynumber(DayNumber n, int16_t& day, int16_t& month, int16_t& year);
// Weekday index 0 (Sunday) to 6; name receives the day's name (10 bytes).
int16_t weekday(DayNumber n, char* name);
// Days from reference to date; both begin with yy/mm/dd.
int16_t daysuntil(const char* date, const char* reference);
// The two steps of daysuntil, for callers that count many dates from one
// reference: the day number of a text that begins with yy/mm/dd (false when
// it does not), and the distance between two day numbers in 16 bits.
bool textdaynumber(const char* text, DayNumber& n);
// The DateText "yy/mm/dd" of a date whose parts are in range (month 1-12,
// day 1-31), the year through the century window.
void formatdate(char (&text)[9], int year, int month, int day);
// The calendar date of a set DateText as the planner counts days to it
// (textdaynumber: the century window, a day past the end of its month
// running on into the next); false for an unset date or a text that does
// not read as a date.
bool calendarday(const char* text, int16_t& year, int16_t& month, int16_t& day);
constexpr int16_t daysbetween(DayNumber date, DayNumber reference) {
  const int32_t diff = date - reference;
  // A distance beyond 16 bits keeps its sign rather than wrapping around.
  if (diff > INT16_MAX) return INT16_MAX;
  if (diff < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(diff);
}

// The full year of a two-digit year through the century window.
constexpr int fullyear(int yy) {
  if (yy >= 0 && yy < 80) return 2000 + yy;
  return 1900 + yy;  // 80-99, and the three-digit years of old stamps
}

// Reads "yy/mm/dd" at the start of text as the scan "%d/%d/%d" does (blanks
// before a number skipped, a sign allowed, the rest ignored); false when the
// text does not begin with three such numbers.
bool scandate(const char* text, int& yy, int& mm, int& dd);

// Whether the first eight characters are six digits and two slashes, as
// in "yy/mm/dd" (a set date as this system writes it). It stops at the
// first character that does not fit, so a shorter text is never read past
// its terminator.
inline bool isdigitdate(const char* t) {
  return isasciidigit(t[0]) && isasciidigit(t[1]) && t[2] == '/' && isasciidigit(t[3]) && isasciidigit(t[4]) &&
         t[5] == '/' && isasciidigit(t[6]) && isasciidigit(t[7]);
}

// The number that the two digits at t write.
constexpr int twodigits(const char* t) { return (t[0] - '0') * 10 + (t[1] - '0'); }

// The day number of a text that begins with a digit date.
constexpr DayNumber digitdaynumber(const char* text) {
  return daynumber(static_cast<int16_t>(twodigits(text + 6)), static_cast<int16_t>(twodigits(text + 3)),
                   static_cast<int16_t>(fullyear(twodigits(text))));
}

// A DateText is set unless its first character is a blank.
inline bool dateisset(const char* date) { return date[0] != ' '; }

// Orders two DateTexts (their first eight characters): an unset date (first
// character blank) before every set date, set digit dates in date order
// through the century window, other texts in a consistent total order.
// Result below, equal to or above 0, as strcmp.
int datecompare(const char* a, const char* b);
