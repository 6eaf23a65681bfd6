// Day numbers, weekdays and the order of DateTexts.
#include "calendar/daynum.h"

#include <cstring>

#include "base/ascii.h"

const char* const daynames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

namespace {

constexpr DayNumber juliansunday = 2445127;  // Sunday 6 June 1982

// Reads one "%d" at *p as the C scanner does: blanks skipped, an optional
// sign, at least one digit. Long numbers saturate instead of overflowing.
bool scanint(const char*& p, int& value) {
  const char* s = p;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!isasciidigit(*s)) return false;
  constexpr int limit = 1000000;
  int v = 0;
  while (isasciidigit(*s)) {
    if (v < limit) v = v * 10 + (*s - '0');
    ++s;
  }
  if (v > limit) v = limit;
  value = negative ? -v : v;
  p = s;
  return true;
}

// Byte order of at most eight characters, stopping at a terminator.
int compareeight(const char* a, const char* b) {
  for (int i = 0; i < 8; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) break;
  }
  return 0;
}

// Sorting classes: unset dates, then digit dates, then any other text.
int dateclass(const char* t) {
  if (!dateisset(t)) return 0;
  return isdigitdate(t) ? 1 : 2;
}

}  // namespace

bool scandate(const char* text, int& yy, int& mm, int& dd) {
  const char* p = text;
  if (!scanint(p, yy) || *p++ != '/') return false;
  if (!scanint(p, mm) || *p++ != '/') return false;
  return scanint(p, dd);
}

void fromdaynumber(DayNumber n, int16_t& day, int16_t& month, int16_t& year) {
  // 64 bits so that 4 * j cannot overflow for a number far outside any
  // calendar in use; the results are those of 32-bit arithmetic elsewhere.
  int64_t j = static_cast<int64_t>(n) - 1721119;
  const int64_t cent = (4 * j - 1) / 146097;
  j = 4 * j - 1 - 146097 * cent;
  int64_t d = j / 4;
  j = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * j;
  d = (d + 4) / 4;
  int64_t m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  d = (d + 5) / 5;
  int64_t y = 100 * cent + j;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  day = static_cast<int16_t>(d);
  month = static_cast<int16_t>(m);
  year = static_cast<int16_t>(y);
}

int16_t weekday(DayNumber n, char* name) {
  const int64_t t = static_cast<int64_t>(n) - juliansunday;
  auto r = static_cast<int32_t>(t % 7);
  if (r < 0) r += 7;
  std::memcpy(name, daynames[r], std::strlen(daynames[r]) + 1);
  return static_cast<int16_t>(r);
}

bool textdaynumber(const char* text, DayNumber& n) {
  // A date written by this system reads as its digits, without the scanner
  // (which would read on through a digit after the eighth character).
  if (isdigitdate(text) && !isasciidigit(text[8])) {
    n = digitdaynumber(text);
    return true;
  }
  int yy, mm, dd;
  if (!scandate(text, yy, mm, dd)) return false;
  n = daynumber(static_cast<int16_t>(dd), static_cast<int16_t>(mm), static_cast<int16_t>(fullyear(yy)));
  return true;
}

void formatdate(char (&text)[9], int year, int month, int day) {
  const int parts[3] = {year % 100, month, day};
  for (int i = 0; i < 3; ++i) {
    text[3 * i] = static_cast<char>('0' + parts[i] / 10);
    text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    if (i < 2) text[3 * i + 2] = '/';
  }
  text[8] = '\0';
}

bool calendarday(const char* text, int16_t& year, int16_t& month, int16_t& day) {
  DayNumber n;
  if (!dateisset(text) || !textdaynumber(text, n)) return false;
  fromdaynumber(n, day, month, year);
  return true;
}

int16_t daysuntil(const char* date, const char* reference) {
  DayNumber n1, n2;
  // Not a date: no caller passes one, and no distance is the safest answer.
  if (!textdaynumber(date, n1) || !textdaynumber(reference, n2)) return 0;
  return daysbetween(n1, n2);
}

int datecompare(const char* a, const char* b) {
  const int ca = dateclass(a), cb = dateclass(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (ca == 1) {
    // Years 80-99 come before 00-79; within a century the bytes are in
    // date order, and none of them is a terminator.
    const bool la = a[0] < '8', lb = b[0] < '8';
    if (la != lb) return la ? 1 : -1;
    return std::memcmp(a, b, 8);
  }
  return compareeight(a, b);
}
