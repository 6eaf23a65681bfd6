// The date entry parser: turns a typed date field into a DateText in place.
//
// The entry is the caller's field text (at most 30 characters and its
// terminator, at least 9 bytes of storage); it is rewritten with the result,
// eight characters and a terminator, and nothing is written past it. Mode
// "b" allows any date, "p" no date after today, "f" no date before today.
//
// Every parse returns one of the DateResult codes; the forms take the field
// on DATEREFERENCE and DATEASTYPED and show it again otherwise.
//
// Besides the numeric dates, counts, weekdays and month names, the parser
// takes ISO dates ("2027-01-15", "2027-1-5", a day the month has), "next"
// and a weekday (never the reference day itself), "next week|month|year|
// day" (as "1 week" and so on), "in" before a count of days, weeks, months
// or years, "end of month" or "eom" and "end of year" or "eoy".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DATEENTRYSIZE = 31;  // 30 characters and the terminator

// What a parse did to the entry; the codes are ordered, so the worst of a
// form's dates is the largest.
enum DateResult : int16_t {
  DATEREFERENCE = 0,  // "today" or "yy/mm/dd": the entry holds the reference date
  DATEASTYPED = 1,    // the date is the entry's first eight characters as typed
  DATECONVERTED = 2,  // the entry now holds a date that differs from what was typed
  DATENONE = 3,       // no date, or one the mode forbids: the entry holds "????????"
};

// Today's DateText, filled at the first parse of the run.
extern char todaytext[20];
extern bool todaytextset;

int16_t parsedate(char* entry, char mode);
// As parsedate, and also "yy/mm/dd +offset" / "yy/mm/dd -offset" counted
// from the typed date.
int16_t shiftdate(char* entry, char mode);
int16_t parsedatefrom(char* entry, char mode, const char* reference);

// As above, and used is set to how many of the entry's characters, from its
// start, the result was read from (a word counts whole: "weeks", "friday").
// Text after them had no part in the result: "26/12/30 +1 week" read by
// parsedate uses 8.
int16_t parsedateused(char* entry, char mode, std::size_t& used);
int16_t shiftdateused(char* entry, char mode, std::size_t& used);
int16_t parsedatefromused(char* entry, char mode, const char* reference, std::size_t& used);
