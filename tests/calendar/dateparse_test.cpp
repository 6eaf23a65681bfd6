// The date entry parser, with today fixed through todaytext.
#include "calendar/dateparse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>

#include "calendar/daynum.h"

namespace {

struct Case {
  const char* today;
  const char* entry;
  char mode;
  const char* expected;
  int code;
};

void settoday(const char* text) {
  std::snprintf(todaytext, sizeof todaytext, "%s", text);
  todaytextset = true;
}

// The form's field: 30 characters and the terminator, with a canary behind
// it that no parse may touch.
struct Field {
  char text[DATEENTRYSIZE];
  unsigned char canary[16];

  explicit Field(const std::string& entry) {
    std::memset(text, 0, sizeof text);
    std::memcpy(text, entry.data(), std::min(entry.size(), sizeof text - 1));
    std::memset(canary, 0xA5, sizeof canary);
  }
  bool canaryintact() const {
    for (unsigned char c : canary) {
      if (c != 0xA5) return false;
    }
    return true;
  }
  // Nothing of the entry is left behind the result.
  bool tailclear() const {
    for (std::size_t i = 9; i < sizeof text; ++i) {
      if (text[i] != '\0') return false;
    }
    return true;
  }
};

// "yy/mm/dd" with a month 1-12 and a day 1-31, or "????????".
bool isfieldresult(const char* t, int code) {
  if (t[8] != '\0') return false;
  if (code == 3) return std::strcmp(t, "????????") == 0;
  for (int i = 0; i < 8; ++i) {
    const bool ok = i == 2 || i == 5 ? t[i] == '/' : t[i] >= '0' && t[i] <= '9';
    if (!ok) return false;
  }
  const int month = (t[3] - '0') * 10 + (t[4] - '0');
  const int day = (t[6] - '0') * 10 + (t[7] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

using Parser = int16_t (*)(char*, char);

void runcases(const Case* begin, const Case* end, Parser parse) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string("today ") + c->today + ", entry '" + c->entry + "', mode " + c->mode);
    ASSERT_LE(std::strlen(c->entry), 30u);
    settoday(c->today);
    Field field(c->entry);
    const int code = parse(field.text, c->mode);
    EXPECT_STREQ(field.text, c->expected);
    EXPECT_EQ(code, c->code);
    EXPECT_TRUE(field.canaryintact());
    EXPECT_TRUE(field.tailclear());
  }
}

constexpr const char* t89 = "89/11/17";  // a Friday

const Case cases1989[] = {
    // Numeric dates in every order.
    {t89, "89/11/17", 'b', "89/11/17", 1},
    {t89, "11/17/89", 'b', "89/11/17", 2},
    {t89, "17/11/89", 'b', "89/11/17", 2},
    {t89, "1989/11/17", 'b', "89/11/17", 2},
    {t89, "11/17", 'b', "89/11/17", 2},
    {t89, "17/11", 'b', "89/11/17", 2},
    {t89, "3/4/5", 'b', "05/03/04", 2},
    {t89, "5/6", 'b', "89/05/06", 2},
    {t89, "40/5", 'b', "????????", 3},
    {t89, "5/89", 'b', "????????", 3},
    {t89, "00/01/15", 'b', "00/01/15", 1},  // written as this system writes it: 15 January 2000
    {t89, "1/15/00", 'b', "????????", 3},
    {t89, "89/11/17 foo", 'b', "89/11/17", 1},
    {t89, "2/31", 'b', "89/02/31", 2},
    {t89, "1975/1/1", 'b', "????????", 3},
    {t89, "3/4/5", 'p', "????????", 3},  // 2005 is after today
    {t89, "3/4/5", 'f', "05/03/04", 2},
    // The reference itself, in every mode.
    {t89, "Today", 'b', "89/11/17", 0},
    {t89, "Today", 'p', "89/11/17", 0},
    {t89, "Today", 'f', "89/11/17", 0},
    {t89, "YY/MM/DD", 'b', "89/11/17", 0},
    {t89, "YY/MM/DD", 'p', "89/11/17", 0},
    {t89, "YY/MM/DD", 'f', "89/11/17", 0},
    // Words counted in days.
    {t89, "tomorrow", 'b', "89/11/18", 2},
    {t89, "tomorrow", 'f', "89/11/18", 2},
    {t89, "tomorrow", 'p', "????????", 3},
    {t89, "Tomorrows", 'b', "89/11/18", 2},
    {t89, "yesterday", 'b', "89/11/16", 2},
    {t89, "yesterday", 'p', "89/11/16", 2},
    {t89, "yesterday", 'f', "????????", 3},
    {t89, "week", 'b', "89/11/24", 2},
    {t89, "week", 'p', "????????", 3},
    {t89, "1 week", 'b', "89/11/24", 2},
    {t89, "-3 day", 'b', "89/11/14", 2},
    {t89, "-3 day", 'f', "????????", 3},
    {t89, "+2 week", 'b', "89/12/01", 2},
    {t89, "2 weeks", 'b', "89/12/01", 2},
    {t89, "2 Weeks", 'b', "89/12/01", 2},
    // Counts of months and years.
    {t89, "1 month", 'b', "89/12/17", 2},
    {t89, "-1 month", 'b', "89/10/17", 2},
    {t89, "-1 month", 'f', "????????", 3},
    {t89, "1 year", 'b', "90/11/17", 2},
    {t89, "1 year", 'p', "????????", 3},
    {t89, "11 years", 'b', "00/11/17", 2},
    {t89, "91 year", 'b', "????????", 3},  // 2080 is past the window
    {t89, "-10 year", 'b', "????????", 3},  // 1979 is before it
    // A bare count is a day of this month.
    {t89, "17", 'b', "89/11/17", 2},
    {t89, "45", 'b', "89/12/15", 2},
    {t89, "45", 'p', "????????", 3},
    {t89, "5 foo", 'b', "89/11/05", 2},
    {t89, "-5", 'b', "????????", 3},  // no day before the first
    // Month names.
    {t89, "17 nov", 'b', "89/11/17", 2},
    {t89, "nov 17", 'b', "89/11/17", 2},
    {t89, "17 november 90", 'b', "90/11/17", 2},
    {t89, "nov 17, 1990", 'b', "90/11/17", 2},
    {t89, "dec 25 90", 'b', "90/12/25", 2},
    {t89, "dec 25 90", 'p', "????????", 3},
    {t89, "NOVEMBER 17", 'b', "89/11/17", 2},
    {t89, "31 feb 88", 'b', "88/03/02", 2},
    {t89, "29 feb 89", 'b', "89/03/01", 2},
    {t89, "29 feb 88", 'b', "88/02/29", 2},
    {t89, "feb 30", 'b', "89/02/30", 2},
    {t89, "nov 45", 'b', "????????", 3},  // no DateText holds day 45
    {t89, "nov 17, 1850", 'b', "????????", 3},
    // Weekdays: the next one, or in mode "p" the last one.
    {t89, "fri", 'b', "89/11/24", 2},
    {t89, "fri", 'p', "89/11/10", 2},
    {t89, "fri", 'f', "89/11/24", 2},
    {t89, "Fri", 'b', "89/11/24", 2},
    {t89, "FRIDAY", 'p', "89/11/10", 2},
    {t89, "sat", 'b', "89/11/18", 2},
    {t89, "sat", 'p', "89/11/11", 2},
    {t89, "Thursday", 'b', "89/11/23", 2},
    {t89, "sun", 'p', "89/11/12", 2},
    {t89, "mont", 'b', "89/11/20", 2},
    {t89, "monthly", 'b', "89/12/17", 2},
    // What cannot be read.
    {t89, "nov", 'b', "????????", 3},
    {t89, "hello", 'b', "????????", 3},
    {t89, "0", 'b', "????????", 3},
    {t89, "3day", 'b', "????????", 3},
    {t89, "", 'b', "????????", 3},
    {t89, "        ", 'b', "????????", 3},
    {t89, "17 nov foo", 'b', "????????", 3},
    // Capitals anywhere in a word: the entry is read in lower case.
    {t89, "17 NOV", 'b', "89/11/17", 2},
    {t89, "17 Nov 90", 'b', "90/11/17", 2},
    {t89, "NOV 17, 1990", 'b', "90/11/17", 2},
    {t89, "Dec 25", 'b', "89/12/25", 2},
    {t89, "Tomorrow", 'b', "89/11/18", 2},
    {t89, "TOMORROW", 'p', "????????", 3},
    {t89, "Yesterday", 'b', "89/11/16", 2},
    {t89, "WEEK", 'b', "89/11/24", 2},
    {t89, "Month", 'b', "89/12/17", 2},
    {t89, "MONT", 'b', "89/11/20", 2},  // Monday, as "mont"
    {t89, "FRI", 'b', "89/11/24", 2},
    {t89, "FRI", 'p', "89/11/10", 2},
    {t89, "sAt", 'b', "89/11/18", 2},
    {t89, "2 WEEKS", 'b', "89/12/01", 2},
    {t89, "-3 Day", 'b', "89/11/14", 2},
    {t89, "1 MONTH", 'b', "89/12/17", 2},
    {t89, "1 Year", 'p', "????????", 3},
    {t89, "HELLO", 'b', "????????", 3},
    {t89, "3DAY", 'b', "????????", 3},
    // The end of January into a shorter February.
    {"89/01/31", "month", 'b', "89/03/03", 2},
    {"89/01/31", "1 month", 'b', "89/03/03", 2},
    {"88/01/31", "month", 'b', "88/03/02", 2},
    {"88/01/31", "1 month", 'b', "88/03/02", 2},
};

TEST(ParseDate, Today17November1989) {
  runcases(std::begin(cases1989), std::end(cases1989), parsedate);
}

constexpr const char* t26 = "26/12/22";  // a Tuesday

const Case cases2026[] = {
    {t26, "26/12/22", 'b', "26/12/22", 1},
    {t26, "12/25", 'b', "26/12/25", 2},
    {t26, "25 dec", 'b', "26/12/25", 2},
    {t26, "dec 25", 'b', "26/12/25", 2},
    {t26, "2 weeks", 'b', "27/01/05", 2},
    {t26, "1 month", 'b', "27/01/22", 2},
    {t26, "month", 'b', "27/01/22", 2},
    {t26, "1 year", 'b', "27/12/22", 2},
    {t26, "fri", 'b', "26/12/25", 2},
    {t26, "fri", 'p', "26/12/18", 2},
    {t26, "tue", 'b', "26/12/29", 2},
    {t26, "tue", 'p', "26/12/15", 2},
    {t26, "tomorrow", 'b', "26/12/23", 2},
    {t26, "2027/1/5", 'b', "27/01/05", 2},
    {t26, "1/5/2027", 'b', "27/01/05", 2},
    {t26, "1/5/27", 'b', "27/01/05", 2},
    {t26, "31 dec 1999", 'b', "99/12/31", 2},
    {t26, "1975/1/1", 'b', "????????", 3},
    {t26, "2080/1/1", 'b', "????????", 3},
    {t26, "60 year", 'b', "????????", 3},
    {t26, "-46 year", 'b', "80/12/22", 2},
    {t26, "40/5", 'b', "????????", 3},  // today's year lands in the day
    // Past and future go by date, not by the two digits.
    {t26, "99/12/31", 'p', "99/12/31", 1},
    {t26, "99/12/31", 'f', "????????", 3},
    {t26, "00/01/05", 'p', "00/01/05", 1},
    {t26, "3/4/5", 'p', "05/03/04", 2},
    {t26, "31 dec 1999", 'f', "????????", 3},
    {t26, "45 year", 'b', "71/12/22", 2},
    // Across the turn of the century.
    {"99/12/31", "tomorrow", 'b', "00/01/01", 2},
    {"99/12/31", "1 day", 'b', "00/01/01", 2},
    {"99/12/31", "1 month", 'b', "00/01/31", 2},
    {"99/12/17", "1 month", 'b', "00/01/17", 2},
    {"00/01/01", "yesterday", 'b', "99/12/31", 2},
    {"00/01/31", "1 month", 'b', "00/03/02", 2},  // 2000 is a leap year
    {"00/01/31", "month", 'b', "00/03/02", 2},
    {"00/01/15", "-1 month", 'b', "99/12/15", 2},
    {"79/12/31", "tomorrow", 'b', "????????", 3},
    {"80/01/01", "yesterday", 'b', "????????", 3},
};

TEST(ParseDate, Today22December2026) {
  runcases(std::begin(cases2026), std::end(cases2026), parsedate);
}

// The first and last years of the window typed in full, in every form that
// takes a year, in every place a numeric date may hold it; one year beyond
// either end is no date.
const Case fullyearcases[] = {
    {t26, "12/31/2079", 'b', "79/12/31", 2},
    {t26, "31/12/2079", 'b', "79/12/31", 2},
    {t26, "2079/12/31", 'b', "79/12/31", 2},
    {t26, "12/31/2079", 'f', "79/12/31", 2},
    {t26, "31 dec 2079", 'b', "79/12/31", 2},
    {t26, "dec 31 2079", 'b', "79/12/31", 2},
    {t26, "dec 31, 2079", 'b', "79/12/31", 2},
    {t26, "12/31/79", 'b', "79/12/31", 2},
    {t26, "1/1/1980", 'b', "80/01/01", 2},
    {t26, "13/1/1980", 'b', "80/01/13", 2},
    {t26, "1980/1/1", 'b', "80/01/01", 2},
    {t26, "1 jan 1980", 'b', "80/01/01", 2},
    {t26, "jan 1, 1980", 'b', "80/01/01", 2},
    {t26, "12/31/2080", 'b', "????????", 3},
    {t26, "31/12/2080", 'b', "????????", 3},
    {t26, "31 dec 2080", 'b', "????????", 3},
    {t26, "dec 31, 2080", 'b', "????????", 3},
    {t26, "12/31/1979", 'b', "????????", 3},
    {t26, "31 dec 1979", 'b', "????????", 3},
    {t26, "dec 31, 1979", 'b', "????????", 3},
};

TEST(ParseDate, FullYearsAtBothEndsOfTheWindowInEveryForm) {
  runcases(std::begin(fullyearcases), std::end(fullyearcases), parsedate);
  runcases(std::begin(fullyearcases), std::end(fullyearcases), shiftdate);
}

TEST(ParseDateFrom, CountsFromTheGivenReferenceAndTestsCalendarDatesAgainstToday) {
  settoday(t89);
  Field field("1 month");
  EXPECT_EQ(parsedatefrom(field.text, 'b', "99/12/31"), 2);
  EXPECT_STREQ(field.text, "00/01/31");
  Field past("1 month");
  EXPECT_EQ(parsedatefrom(past.text, 'p', "89/10/01"), 2);
  EXPECT_STREQ(past.text, "89/11/01");
  Field today("today");
  EXPECT_EQ(parsedatefrom(today.text, 'p', "95/01/01"), 0);
  EXPECT_STREQ(today.text, "95/01/01");
}

// Every date the parser writes reads back as itself, with code 1, in every
// mode that allows it, and as no date in a mode that does not.
TEST(ParseDate, EveryDateOfTheWindowReadsBackAsItself) {
  settoday(t26);
  const DayNumber todaynumber = daynumber(22, 12, 2026);
  for (DayNumber n = daynumber(1, 1, 1980); n <= daynumber(31, 12, 2079); ++n) {
    int16_t d, m, y;
    fromdaynumber(n, d, m, y);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", y % 100, static_cast<int>(m), static_cast<int>(d));
    for (char mode : {'b', 'p', 'f'}) {
      const bool allowed = mode == 'b' || (mode == 'p' ? n <= todaynumber : n >= todaynumber);
      for (Parser parse : {parsedate, shiftdate}) {
        Field field(text);
        const int code = parse(field.text, mode);
        if (allowed) {
          ASSERT_EQ(code, 1) << text << " mode " << mode;
          ASSERT_STREQ(field.text, text) << " mode " << mode;
        } else {
          ASSERT_EQ(code, 3) << text << " mode " << mode;
        }
      }
    }
  }
}

const Case shiftcases[] = {
    {t89, "89/11/17 +3 day", 'b', "89/11/20", 2},
    {t89, "89/11/17 -2 day", 'b', "89/11/15", 2},
    {t89, "89/11/17 + 3 day", 'b', "????????", 3},
    {t89, "89/11/17 tomorrow", 'b', "89/11/17", 1},
    {t89, "89/11/10 +1 week", 'p', "????????", 3},
    {t89, "89/11/10 +1 week", 'b', "89/11/17", 2},
    {t89, "89/11/17 +today", 'b', "89/11/17", 0},
    {t89, "89/11/17    +1 month", 'b', "89/12/17", 2},
    {t89, "89/11/17 +fri", 'b', "89/11/24", 2},
    {t89, "89/11/17 -fri", 'b', "????????", 3},  // the minus stays and hides the word
    {t89, "89/11/17 +3", 'b', "89/11/03", 2},
    {t89, "89/11/17 +dec 25", 'b', "89/12/25", 2},
    {t89, "89/11/17 +1 year", 'p', "????????", 3},  // a calendar date is tested against today
    {t89, "89/11/17 -1 week", 'p', "89/11/10", 2},
    {t89, "89/11/17 +hello", 'b', "????????", 3},
    {t89, "89/11/17", 'b', "89/11/17", 1},
    {t89, "tomorrow", 'b', "89/11/18", 2},
    {t89, "89/13/45 +1 day", 'b', "????????", 3},  // not a date this system writes
    {t89, "89/11/17             +tomorrow", 'b', "89/11/18", 2},
    {t89, "89/11/17 +2 weeks and more", 'b', "89/12/01", 2},
    {t89, "89/11/17 +3 DAY", 'b', "89/11/20", 2},
    {t89, "89/11/17 +Tomorrow", 'b', "89/11/18", 2},
    {t89, "89/11/17 +TODAY", 'b', "89/11/17", 0},
    {t89, "89/11/17 -1 Week", 'p', "89/11/10", 2},
    {t26, "26/12/22 +1 week", 'b', "26/12/29", 2},
    {t26, "99/12/31 +1 day", 'b', "00/01/01", 2},
    {t26, "99/12/31 +1 month", 'b', "00/01/31", 2},
    {t26, "00/01/01 -1 day", 'b', "99/12/31", 2},
    {t26, "79/12/31 +1 day", 'b', "????????", 3},
};

TEST(ShiftDate, CountsFromTheTypedDate) {
  runcases(std::begin(shiftcases), std::end(shiftcases), shiftdate);
}

// The forms pad every entry with blanks to the field's width.
void runpadded(const Case* begin, const Case* end, Parser parse) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string("today ") + c->today + ", padded entry '" + c->entry + "', mode " + c->mode);
    settoday(c->today);
    std::string padded = c->entry;
    padded.resize(DATEENTRYSIZE - 1, ' ');
    Field field(padded);
    EXPECT_EQ(parse(field.text, c->mode), c->code);
    EXPECT_STREQ(field.text, c->expected);
    EXPECT_TRUE(field.tailclear());
  }
}

TEST(ParseDate, EntriesPaddedToTheFieldWidthReadTheSame) {
  runpadded(std::begin(cases1989), std::end(cases1989), parsedate);
  runpadded(std::begin(cases2026), std::end(cases2026), parsedate);
  runpadded(std::begin(shiftcases), std::end(shiftcases), shiftdate);
}

// The entries people type besides the specified ones, for one today of
// each kind: a Sunday, a Friday, the 31st of a month, 31 December and
// 29 February. "next" and a weekday is never today (as GNU date reads it);
// "next week/month/year" are "1 week" and so on, with the carry of months.
constexpr const char* sunday = "27/01/17";
constexpr const char* friday = "27/01/15";
constexpr const char* march31 = "27/03/31";  // a Wednesday
constexpr const char* dec31 = "26/12/31";    // a Thursday
constexpr const char* feb29 = "28/02/29";    // a Tuesday

const Case addedcases[] = {
    // A Sunday.
    {sunday, "next fri", 'b', "27/01/22", 2},
    {sunday, "next friday", 'b', "27/01/22", 2},
    {sunday, "next sun", 'b', "27/01/24", 2},  // never today
    {sunday, "next mon", 'b', "27/01/18", 2},
    {sunday, "next sat", 'b', "27/01/23", 2},
    {sunday, "next week", 'b', "27/01/24", 2},
    {sunday, "next month", 'b', "27/02/17", 2},
    {sunday, "next year", 'b', "28/01/17", 2},
    {sunday, "next day", 'b', "27/01/18", 2},
    {sunday, "in 3 days", 'b', "27/01/20", 2},
    {sunday, "in 2 weeks", 'b', "27/01/31", 2},
    {sunday, "in 1 month", 'b', "27/02/17", 2},
    {sunday, "in 2 years", 'b', "29/01/17", 2},
    {sunday, "eom", 'b', "27/01/31", 2},
    {sunday, "end of month", 'b', "27/01/31", 2},
    {sunday, "eoy", 'b', "27/12/31", 2},
    {sunday, "end of year", 'b', "27/12/31", 2},
    {sunday, "2027-01-15", 'b', "27/01/15", 2},
    {sunday, "2027-1-5", 'b', "27/01/05", 2},
    // A Friday.
    {friday, "next fri", 'b', "27/01/22", 2},
    {friday, "next friday", 'b', "27/01/22", 2},  // never today
    {friday, "next sun", 'b', "27/01/17", 2},
    {friday, "next sat", 'b', "27/01/16", 2},
    {friday, "next thu", 'b', "27/01/21", 2},
    {friday, "next week", 'b', "27/01/22", 2},
    {friday, "next month", 'b', "27/02/15", 2},
    {friday, "next year", 'b', "28/01/15", 2},
    {friday, "in 3 days", 'b', "27/01/18", 2},
    {friday, "in 2 weeks", 'b', "27/01/29", 2},
    {friday, "eom", 'b', "27/01/31", 2},
    {friday, "eoy", 'b', "27/12/31", 2},
    {friday, "2027-01-15", 'b', "27/01/15", 2},
    // The 31st of a month into a month of 30 days.
    {march31, "next fri", 'b', "27/04/02", 2},
    {march31, "next wed", 'b', "27/04/07", 2},
    {march31, "next thu", 'b', "27/04/01", 2},
    {march31, "next week", 'b', "27/04/07", 2},
    {march31, "next month", 'b', "27/05/01", 2},  // 31 April runs into May
    {march31, "in 1 month", 'b', "27/05/01", 2},
    {march31, "next year", 'b', "28/03/31", 2},
    {march31, "in 3 days", 'b', "27/04/03", 2},
    {march31, "in 2 weeks", 'b', "27/04/14", 2},
    {march31, "eom", 'b', "27/03/31", 2},
    {march31, "end of month", 'p', "27/03/31", 2},  // today, so not after it
    {march31, "eoy", 'b', "27/12/31", 2},
    {march31, "2027-04-30", 'b', "27/04/30", 2},
    {march31, "2027-04-31", 'b', "????????", 3},
    // 31 December.
    {dec31, "next fri", 'b', "27/01/01", 2},
    {dec31, "next thu", 'b', "27/01/07", 2},
    {dec31, "next week", 'b', "27/01/07", 2},
    {dec31, "next month", 'b', "27/01/31", 2},
    {dec31, "next year", 'b', "27/12/31", 2},
    {dec31, "next day", 'b', "27/01/01", 2},
    {dec31, "in 3 days", 'b', "27/01/03", 2},
    {dec31, "in 2 weeks", 'b', "27/01/14", 2},
    {dec31, "in 13 months", 'b', "28/01/31", 2},
    {dec31, "eom", 'b', "26/12/31", 2},
    {dec31, "eoy", 'b', "26/12/31", 2},
    {dec31, "end of year", 'p', "26/12/31", 2},
    {dec31, "2026-12-31", 'b', "26/12/31", 2},
    // 29 February.
    {feb29, "next fri", 'b', "28/03/03", 2},
    {feb29, "next tue", 'b', "28/03/07", 2},
    {feb29, "next wed", 'b', "28/03/01", 2},
    {feb29, "next week", 'b', "28/03/07", 2},
    {feb29, "next month", 'b', "28/03/29", 2},
    {feb29, "next year", 'b', "29/03/01", 2},  // 2029 has no 29 February
    {feb29, "in 1 year", 'b', "29/03/01", 2},
    {feb29, "in 4 years", 'b', "32/02/29", 2},
    {feb29, "in 3 days", 'b', "28/03/03", 2},
    {feb29, "eom", 'b', "28/02/29", 2},
    {feb29, "end of month", 'b', "28/02/29", 2},
    {feb29, "eoy", 'b', "28/12/31", 2},
    {feb29, "2028-02-29", 'b', "28/02/29", 2},
    {feb29, "2027-02-29", 'b', "????????", 3},  // 2027 is no leap year
    {feb29, "2100-02-29", 'b', "????????", 3},
    // Words in any case, as the specified ones.
    {friday, "Next Friday", 'b', "27/01/22", 2},
    {friday, "NEXT WEEK", 'b', "27/01/22", 2},
    {friday, "In 3 Days", 'b', "27/01/18", 2},
    {friday, "EOM", 'b', "27/01/31", 2},
    {friday, "End Of Year", 'b', "27/12/31", 2},
    {friday, "next   friday", 'b', "27/01/22", 2},
    {friday, "in  2  weeks", 'b', "27/01/29", 2},
    {friday, "next mont", 'b', "27/01/18", 2},    // Monday, as "mont" alone
    {friday, "next monthly", 'b', "27/02/15", 2},  // next month, as "monthly" alone
    // The modes: these words name days after today.
    {friday, "next fri", 'p', "????????", 3},
    {friday, "next fri", 'f', "27/01/22", 2},
    {friday, "next week", 'p', "????????", 3},
    {friday, "in 3 days", 'p', "????????", 3},
    {friday, "in 3 days", 'f', "27/01/18", 2},
    {friday, "eom", 'p', "????????", 3},
    {friday, "eoy", 'f', "27/12/31", 2},
    {friday, "2027-01-14", 'p', "27/01/14", 2},
    {friday, "2027-01-16", 'p', "????????", 3},
    {friday, "2027-01-14", 'f', "????????", 3},
    // The window of years.
    {"79/12/31", "next fri", 'b', "????????", 3},  // 2080
    {"79/06/15", "next year", 'b', "????????", 3},
    {"79/06/15", "eoy", 'b', "79/12/31", 2},
    {friday, "1980-01-01", 'b', "80/01/01", 2},
    {friday, "2079-12-31", 'b', "79/12/31", 2},
    {friday, "1979-12-31", 'b', "????????", 3},
    {friday, "2080-01-01", 'b', "????????", 3},
    // Entries that begin like the added forms but are none of them.
    {friday, "next fryday", 'b', "????????", 3},
    {friday, "next", 'b', "????????", 3},
    {friday, "next 2 weeks", 'b', "????????", 3},
    {friday, "next nov", 'b', "????????", 3},
    {friday, "nextweek", 'b', "????????", 3},
    {friday, "in 3", 'b', "????????", 3},
    {friday, "in three days", 'b', "????????", 3},
    {friday, "in -3 days", 'b', "????????", 3},
    {friday, "in +3 days", 'b', "????????", 3},
    {friday, "in 0 days", 'b', "????????", 3},
    {friday, "in 3days", 'b', "????????", 3},
    {friday, "in", 'b', "????????", 3},
    {friday, "inch", 'b', "????????", 3},
    {friday, "end", 'b', "????????", 3},
    {friday, "end month", 'b', "????????", 3},
    {friday, "end of week", 'b', "????????", 3},
    {friday, "end of day", 'b', "????????", 3},
    {friday, "ending", 'b', "????????", 3},
    {friday, "eomx", 'b', "????????", 3},
    {friday, "-next fri", 'b', "????????", 3},  // a sign hides a word, as in "-fri"
    {friday, "2027-02-30", 'b', "????????", 3},
    {friday, "2027-13-01", 'b', "????????", 3},
    {friday, "2027-00-10", 'b', "????????", 3},
    {friday, "2027-01-00", 'b', "????????", 3},
    {friday, "2027-001-05", 'b', "????????", 3},
    {friday, "2027-01-155", 'b', "????????", 3},
    {friday, "2027-01", 'b', "????????", 3},
    {friday, "2027--01", 'b', "????????", 3},
    {friday, "27-01-15", 'b', "????????", 3},  // two digits are no ISO year
    {friday, "15-01-27", 'b', "????????", 3},
    {friday, "0027-01-15", 'b', "????????", 3},
    {friday, "+2027-01-15", 'b', "????????", 3},
    // The specified forms these words stand beside read as before.
    {friday, "2027/02/30", 'b', "27/02/30", 2},  // a numeric date is not checked
    {friday, "fri", 'b', "27/01/22", 2},
    {friday, "fri", 'p', "27/01/08", 2},
    {friday, "month", 'b', "27/02/15", 2},
    {friday, "week", 'b', "27/01/22", 2},
    {friday, "nov 17", 'b', "27/11/17", 2},
    {friday, "dec 25", 'b', "27/12/25", 2},
};

TEST(ParseDate, AddedFormsForTodaysOfEachKind) {
  runcases(std::begin(addedcases), std::end(addedcases), parsedate);
  runpadded(std::begin(addedcases), std::end(addedcases), parsedate);
}

// The added forms behind a typed date and a sign count from that date.
const Case addedshiftcases[] = {
    {friday, "27/01/15 +next fri", 'b', "27/01/22", 2},
    {friday, "27/03/31 +next month", 'b', "27/05/01", 2},
    {friday, "27/01/15 +in 2 weeks", 'b', "27/01/29", 2},
    {friday, "28/02/10 +eom", 'b', "28/02/29", 2},
    {friday, "26/06/01 +end of year", 'b', "26/12/31", 2},
    {friday, "27/01/15 +2027-02-01", 'b', "27/02/01", 2},
    {friday, "27/01/08 +next fri", 'p', "????????", 3},  // counted forward from the typed date
    {friday, "27/01/15 -next fri", 'b', "????????", 3},
    {friday, "2027-01-15", 'b', "27/01/15", 2},  // no sign: read whole
};

TEST(ShiftDate, AddedFormsCountFromTheTypedDate) {
  runcases(std::begin(addedshiftcases), std::end(addedshiftcases), shiftdate);
}

// Random entries of up to 30 characters, built from the parser's own
// vocabulary and from stray bytes.
std::string randomentry(std::mt19937& rng) {
  static const char* const tokens[] = {
      "/",   " ",   "+",     "-",      ",",    "0",    "1",      "12",       "31",   "32",  "89",
      "99",  "00",  "1999",  "2079",   "2080", "1979", "32767",  "65535",    "99999", "day", "week",
      "month", "year", "today", "tomorrow", "yesterday", "yy/mm/dd", "mon", "fri", "sat", "feb",
      "nov", "december", "89/11/17", "00/01/01", "79/12/31", "x",
      "next", "in", "end", "of", "eom", "eoy", "2027-", "1999-", "-2-", "-29", "-31"};
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::size_t> token(0, std::size(tokens) - 1);
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<std::size_t> length(0, 30);
  const std::size_t target = length(rng);
  std::string entry;
  if (kind(rng) < 4) entry = kind(rng) < 5 ? "26/12/22 +" : "99/12/31 -";
  while (entry.size() < target) {
    if (kind(rng) == 0) {
      entry += static_cast<char>(byte(rng));
    } else {
      entry += tokens[token(rng)];
    }
  }
  entry.resize(std::min<std::size_t>(entry.size(), 30));
  return entry;
}

TEST(ParseDate, RandomEntriesAlwaysEndAsADateOrNoDate) {
  static const char* const todays[] = {"89/11/17", "26/12/22", "99/12/31", "80/01/01", "79/12/31"};
  std::mt19937 rng(20261222);
  for (int i = 0; i < 100000; ++i) {
    const std::string entry = randomentry(rng);
    const char* today = todays[i % std::size(todays)];
    for (char mode : {'b', 'p', 'f'}) {
      for (Parser parse : {parsedate, shiftdate}) {
        settoday(today);
        Field field(entry);
        const int code = parse(field.text, mode);
        ASSERT_TRUE(code >= 0 && code <= 3) << "'" << entry << "'";
        ASSERT_TRUE(isfieldresult(field.text, code)) << "'" << entry << "' gave '" << field.text << "'";
        ASSERT_TRUE(field.canaryintact()) << "'" << entry << "'";
        ASSERT_TRUE(field.tailclear()) << "'" << entry << "'";
        if (parse == parsedate && code != 3) {
          // What the parser wrote is taken as typed on the next pass of the form.
          const std::string written = field.text;
          Field again(written);
          ASSERT_EQ(parsedate(again.text, mode), 1) << "'" << entry << "' gave '" << written << "'";
          ASSERT_EQ(written, again.text);
        }
      }
    }
  }
}

// How much of an entry the parse read: the forms show an entry again when
// text follows it. Today is 22 December 2026, mode "b".
TEST(ParseDate, UsedCountsWhatTheResultWasReadFrom) {
  using UsedParser = int16_t (*)(char*, char, std::size_t&);
  struct UsedCase {
    const char* entry;
    UsedParser parse;
    int code;
    const char* expected;
    std::size_t used;
  };
  const UsedCase cases[] = {
      {"26/12/30 +1 week", parsedateused, 1, "26/12/30", 8},  // no offsets without shiftdate
      {"26/12/30", parsedateused, 1, "26/12/30", 8},
      {"89/11/17foo", parsedateused, 1, "89/11/17", 8},  // read as numbers
      {"today", parsedateused, 0, "26/12/22", 5},
      {"today foo", parsedateused, 0, "26/12/22", 5},
      {"today+1", parsedateused, 0, "26/12/22", 5},
      {"todays", parsedateused, 0, "26/12/22", 6},  // a word is read whole
      {"yy/mm/dd x", parsedateused, 0, "26/12/22", 8},
      {"tomorrow", parsedateused, 2, "26/12/23", 8},
      {"friday next", parsedateused, 2, "26/12/25", 6},
      {"FRIDAY next", parsedateused, 2, "26/12/25", 6},
      {"2 Weeks later", parsedateused, 2, "27/01/05", 7},
      {"monthly", parsedateused, 2, "27/01/22", 7},
      {"2 weeks", parsedateused, 2, "27/01/05", 7},
      {"2 weeks later", parsedateused, 2, "27/01/05", 7},
      {"-3 day", parsedateused, 2, "26/12/19", 6},
      {"17 nov", parsedateused, 2, "26/11/17", 6},
      {"nov 17, 1990 x", parsedateused, 2, "90/11/17", 12},
      {"12/25 x", parsedateused, 2, "26/12/25", 5},
      {"26/12/30 +1 week", shiftdateused, 2, "27/01/06", 16},
      {"26/12/30 -2 day x", shiftdateused, 2, "26/12/28", 15},
      {"26/12/30 +today foo", shiftdateused, 0, "26/12/30", 15},
      {"26/12/30 foo", shiftdateused, 1, "26/12/30", 8},  // no sign: read as parsedate
      {"next friday soon", parsedateused, 2, "26/12/25", 11},
      {"in 3 days later", parsedateused, 2, "26/12/25", 9},
      {"end of month x", parsedateused, 2, "26/12/31", 12},
      {"eom x", parsedateused, 2, "26/12/31", 3},
      {"2027-01-15T10:00", parsedateused, 2, "27/01/15", 10},
      {"26/12/30 +next fri x", shiftdateused, 2, "27/01/01", 18},
  };
  for (const UsedCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.entry + "'" + (c.parse == shiftdateused ? " shifted" : ""));
    settoday(t26);
    Field field(c.entry);
    std::size_t used = 99;
    EXPECT_EQ(c.parse(field.text, 'b', used), c.code);
    EXPECT_STREQ(field.text, c.expected);
    EXPECT_EQ(used, c.used);
    EXPECT_TRUE(field.tailclear());
  }
}

}  // namespace
