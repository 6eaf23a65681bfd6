// Day numbers, weekdays, day counts and the order of DateTexts.
#include "calendar/daynum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(DayNumber, KnownDatesAndTheirWeekdays) {
  struct Case {
    int day, month, year;
    DayNumber number;
    int wday;
    const char* name;
  };
  const Case cases[] = {
      {17, 11, 1989, 2447848, 5, "Friday"},  {1, 1, 1900, 2415021, 1, "Monday"},
      {1, 1, 2000, 2451545, 6, "Saturday"},  {6, 6, 1982, 2445127, 0, "Sunday"},
      {5, 6, 1982, 2445126, 6, "Saturday"},  {22, 12, 2026, 2461397, 2, "Tuesday"},
      {31, 12, 2079, 2480764, 0, "Sunday"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    const DayNumber n = daynumber(c.day, c.month, c.year);
    EXPECT_EQ(n, c.number);
    // The longest name, Wednesday, needs nine letters and a terminator. The x's make a missing
    // terminator show: Friday written without one would read Fridayxxx.
    char name[10] = "xxxxxxxxx";
    EXPECT_EQ(weekday(n, name), c.wday);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(daynames[c.wday], c.name);
  }
}

// 2445127 is the Sunday 6 June 1982 of the table above. Before it the distance is negative, and so
// is a C++ remainder: -7001 % 7 is -1, where the weekday has to be 6.
TEST(DayNumber, WeekdayFarBeforeTheSundayOfReference) {
  char name[10];
  EXPECT_EQ(weekday(2445127 - 7 * 1000, name), 0);
  EXPECT_EQ(weekday(2445127 - 7 * 1000 - 1, name), 6);
  EXPECT_STREQ(name, "Saturday");
  EXPECT_EQ(weekday(2445127 - 7 * 1000 + 1, name), 1);
}

TEST(DayNumber, LeapYearsAreGregorian) {
  // Days from 28 February to 1 March.
  EXPECT_EQ(daynumber(1, 3, 1988) - daynumber(28, 2, 1988), 2);
  // 2000 divides by 400 and keeps its 29 February; 1900 divides by 100 but not by 400, so 1 March
  // follows 28 February directly.
  EXPECT_EQ(daynumber(1, 3, 2000) - daynumber(28, 2, 2000), 2);
  EXPECT_EQ(daynumber(1, 3, 1900) - daynumber(28, 2, 1900), 1);
  EXPECT_EQ(daynumber(1, 3, 1989) - daynumber(28, 2, 1989), 1);
}

// daynumber doesn't refuse a day the month lacks. February 1989 has 28 days, so its day 31 is 31 -
// 28 = 3 days into March, and day 0 is the day before the first.
TEST(DayNumber, DaysOutsideTheMonthCarryOverLinearly) {
  EXPECT_EQ(daynumber(31, 2, 1989), daynumber(3, 3, 1989));
  EXPECT_EQ(daynumber(0, 3, 1989), daynumber(28, 2, 1989));
  EXPECT_EQ(daynumber(0, 1, 2000), daynumber(31, 12, 1999));
}

TEST(DayNumber, DayAfterTheLastOf1999IsTheFirstOf2000) {
  int16_t d, m, y;
  fromdaynumber(daynumber(31, 12, 1999) + 1, d, m, y);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(y, 2000);
}

TEST(DayNumber, RoundTripsFromYearZeroAndSurvivesAnyNumber) {
  // 32000 divides by 400, so it has a 29 February, and it lies close to 32767, the largest year an
  // int16_t can hold.
  const int cases[][3] = {{1, 3, 0}, {29, 2, 4}, {1, 1, 1000}, {31, 12, 9999}, {29, 2, 32000}};
  for (const auto& c : cases) {
    int16_t d, m, y;
    fromdaynumber(daynumber(c[0], c[1], c[2]), d, m, y);
    EXPECT_EQ(d, c[0]);
    EXPECT_EQ(m, c[1]);
    EXPECT_EQ(y, c[2]);
  }
  // Far outside any calendar the numbers are nonsense, but computed without
  // overflow (the sanitizer build checks that).
  int16_t d, m, y;
  fromdaynumber(INT32_MAX, d, m, y);
  fromdaynumber(INT32_MIN, d, m, y);
  char name[10];
  EXPECT_GE(weekday(INT32_MIN, name), 0);
  EXPECT_LE(weekday(INT32_MAX, name), 6);
}

// The C library's own calendar (timegm/gmtime) is the reference: every day
// of the window must get its Julian Day Number and weekday, and come back.
TEST(DayNumber, AgreesWithTheCLibraryForEveryDayOfTheWindow) {
  constexpr DayNumber unixepoch = 2440588;  // 1 January 1970
  std::tm start{};
  start.tm_year = 80;
  start.tm_mon = 0;
  start.tm_mday = 1;
  // Noon keeps t half a day from midnight, and t / 86400 drops the half: 1 January 1980 is day
  // 3652 after the epoch, which gives 2440588 + 3652 = 2444240.
  start.tm_hour = 12;
  // timegm and gmtime_r work in UTC, without clock changes, so a step of 86400 seconds moves
  // exactly one date.
  std::time_t t = timegm(&start);
  int days = 0;
  for (;; t += 86400, ++days) {
    std::tm parts{};
    ASSERT_NE(gmtime_r(&t, &parts), nullptr);
    // Leaves before ++days, so days counts the dates checked and not 1 January 2080.
    if (parts.tm_year + 1900 > 2079) break;
    const int16_t day = static_cast<int16_t>(parts.tm_mday);
    const int16_t month = static_cast<int16_t>(parts.tm_mon + 1);
    const int16_t year = static_cast<int16_t>(parts.tm_year + 1900);
    const DayNumber expected = unixepoch + static_cast<DayNumber>(t / 86400);
    const DayNumber n = daynumber(day, month, year);
    ASSERT_EQ(n, expected) << year << "-" << month << "-" << day;
    char name[10];
    ASSERT_EQ(weekday(n, name), parts.tm_wday) << year << "-" << month << "-" << day;
    int16_t d, m, y;
    fromdaynumber(n, d, m, y);
    ASSERT_EQ(d, day);
    ASSERT_EQ(m, month);
    ASSERT_EQ(y, year);
  }
  // 100 years of 365 days and the 25 leap days of 1980 to 2076. The count fails if the loop
  // stopped early.
  EXPECT_EQ(days, 36525);
}

// 80 to 99 belong to the 1900s and 0 to 79 to the 2000s. 100 and 126 are years counted from 1900,
// as std::tm has them: 1900 + 126 = 2026.
TEST(CenturyWindow, TwoDigitYears) {
  const std::pair<int, int> cases[] = {{80, 1980}, {89, 1989}, {99, 1999}, {0, 2000},
                                       {26, 2026}, {79, 2079}, {100, 2000}, {126, 2026}};
  for (const auto& [yy, full] : cases) EXPECT_EQ(fullyear(yy), full) << yy;
}

TEST(DaysUntil, CountsAcrossTheWindow) {
  struct Case {
    const char* date;
    const char* reference;
    // The date minus the reference, held to the 16-bit range. The window spans 36524 days, which
    // cut to 16 bits would turn into -29012; the last two cases want the nearest limit instead.
    int days;
  };
  const Case cases[] = {
      {"89/11/20", "89/11/17 10:05:03", 3},
      {"89/11/17", "89/11/17 10:05:03", 0},
      {"89/11/10", "89/11/17 10:05:03", -7},
      {"90/01/01", "89/12/31", 1},
      {"00/01/01", "99/12/31", 1},
      {"99/12/31", "00/01/01", -1},
      {"27/01/05", "26/12/22 12:40:35", 14},
      {"00/03/01", "00/02/28", 2},
      {" 89/ 11/ 20", "89/11/17", 3},  // blanks before a number, as the C scanner reads it
      // Distances beyond 16 bits keep their sign.
      {"79/12/31", "80/01/01", 32767},
      {"80/01/01", "79/12/31", -32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(daysuntil(c.date, c.reference), c.days) << c.date << " from " << c.reference;
  }
}

// A text that can't be read gives 0, the same as two equal dates, so the result alone doesn't tell
// the two apart.
TEST(DaysUntil, TextsThatAreNoDatesCountNoDays) {
  EXPECT_EQ(daysuntil("        ", "89/11/17"), 0);
  EXPECT_EQ(daysuntil("89/11/17", "hello"), 0);
  EXPECT_EQ(daysuntil("89-11-17", "89/11/10"), 0);
}

TEST(DateCompare, OrdersTheWindowAndPutsUnsetFirst) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"00/01/05", "99/12/20", 1}, {"99/12/20", "00/01/05", -1}, {"89/11/17", "89/11/17", 0},
      {"89/11/17", "89/11/18", -1}, {"79/12/31", "80/01/01", 1}, {"26/12/22", "27/01/05", -1},
      {"        ", "80/01/01", -1}, {"        ", "        ", 0}, {"99/12/31", "        ", 1},
      // Only the first eight characters count.
      {"89/11/17 10:05:03", "89/11/17", 0},
      // Hand-edited texts order after every digit date, consistently.
      {"\?\?/\?\?/\?\?", "79/12/31", 1}, {"hello", "00/01/01", 1}, {"hello", "help!", -1},
  };
  // The sign of datecompare is what counts, not its size: 5 becomes 1 - 0 = 1 and -5 becomes 0 - 1
  // = -1.
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(datecompare(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(DateCompare, AgreesWithDayNumbersAndIsATotalOrder) {
  std::mt19937 rng(1989);
  std::uniform_int_distribution<DayNumber> pick(daynumber(1, 1, 1980), daynumber(31, 12, 2079));
  // These five stay in front of the dates: numbers[i] belongs to texts[i + 5], so adding or
  // removing one here means changing the offsets 5 and 6 below.
  std::vector<std::string> texts = {"        ", "hello", "9/1/1", "", "  /  /  "};
  std::vector<DayNumber> numbers;
  for (int i = 0; i < 2000; ++i) {
    const DayNumber n = pick(rng);
    int16_t d, m, y;
    fromdaynumber(n, d, m, y);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", y % 100, static_cast<int>(m), static_cast<int>(d));
    texts.push_back(text);
    numbers.push_back(n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    const std::string& a = texts[i + 5];
    const std::string& b = texts[i + 6];
    const int order = datecompare(a.c_str(), b.c_str());
    ASSERT_EQ(order < 0, numbers[i] < numbers[i + 1]) << a << " vs " << b;
    ASSERT_EQ(order == 0, numbers[i] == numbers[i + 1]) << a << " vs " << b;
  }
  // Sorting with it must give a sequence in which every pair is in order.
  std::sort(texts.begin(), texts.end(),
            [](const std::string& a, const std::string& b) { return datecompare(a.c_str(), b.c_str()) < 0; });
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // All pairs of 2005 texts would be about two million; this takes the direct neighbour and then
    // steps of 37, so for i = 0 the partners are 1, 38, 75 and so on.
    for (std::size_t j = i + 1; j < texts.size(); j += 37) {
      ASSERT_LE(datecompare(texts[i].c_str(), texts[j].c_str()), 0) << texts[i] << " vs " << texts[j];
      ASSERT_GE(datecompare(texts[j].c_str(), texts[i].c_str()), 0) << texts[j] << " vs " << texts[i];
    }
  }
}

// Digit dates are read without the scanner: the same day numbers as the
// scanner's reading, also where the scanner reads on past eight characters.
TEST(TextDayNumber, DigitDatesReadAsTheScannerReadsThem) {
  for (const char* text : {"89/11/17", "00/02/29", "79/12/31", "80/01/01", "99/99/99", "00/00/00",
                           "89/11/175", "89/11/17x", "89/11/17 10:05:03", " 89/11/17", "89/11/-1"}) {
    int yy = 0, mm = 0, dd = 0;
    ASSERT_TRUE(scandate(text, yy, mm, dd)) << text;
    DayNumber n = 0;
    ASSERT_TRUE(textdaynumber(text, n)) << text;
    // The expected number takes the long way through scandate and fullyear. In 89/11/175 the
    // scanner reads day 175, so stopping after eight characters would give 158 days too few; day
    // -1 counts back to 30 October.
    EXPECT_EQ(n, daynumber(int16_t(dd), int16_t(mm), int16_t(fullyear(yy)))) << text;
  }
  // Every digit date, read twice (the second time as remembered).
  for (int pass = 0; pass < 2; ++pass)
    for (int yy = 0; yy < 100; ++yy)
      for (int mm = 0; mm <= 13; ++mm)
        for (int dd = 0; dd <= 32; ++dd) {
          // Months 0 and 13 and days 0 and 32 are included, so texts that name no real date must
          // agree too: 100 * 14 * 33 = 46200 texts a pass.
          char text[16];
          std::snprintf(text, sizeof text, "%02d/%02d/%02d", yy, mm, dd);
          DayNumber n = 0;
          ASSERT_TRUE(textdaynumber(text, n)) << text;
          ASSERT_EQ(n, daynumber(int16_t(dd), int16_t(mm), int16_t(fullyear(yy)))) << text;
        }
  DayNumber n = 0;
  EXPECT_FALSE(textdaynumber("        ", n));
  EXPECT_FALSE(textdaynumber("89-11-17", n));
}

// Six digits and two slashes in their places, nothing else; a text that
// ends sooner is read only up to its terminator (each case is a buffer of
// its exact size, which a sanitizer build checks).
TEST(DigitDate, SixDigitsAndTwoSlashesInTheirPlaces) {
  // The false cases try the neighbours of the digits in ASCII, / before 0 and : after 9, and \x80,
  // which is negative where char is signed.
  struct Case {
    const char* text;
    bool digitdate;
  } cases[] = {
      {"26/12/22", true}, {"00/01/01", true}, {"99/99/99", true}, {"26/12/22xyz", true},
      {"", false},        {"2", false},       {"26", false},      {"26/", false},
      {"26/1", false},    {"26/12/2", false}, {"        ", false}, {"2a/12/22", false},
      {"26-12-22", false}, {"26/12-22", false}, {"26/1/222", false}, {"/6/12/22", false},
      {"26/12/:2", false}, {"26/12/2/", false}, {" 6/12/22", false}, {"26/12/2\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text(c.text);
    std::vector<char> exact(text.begin(), text.end());
    // The range copied from the string leaves its terminator out; isdigitdate gets no length and
    // needs it to know the end.
    exact.push_back('\0');
    EXPECT_EQ(isdigitdate(exact.data()), c.digitdate);
  }
}

}  // namespace
