// The date entry parser: free-form dates typed into a form field become a
// DateText, counted from today or from a date that begins the entry.
//
// Every year is handled as a full year (1980-2079); a two-digit year goes
// through the century window, and only the written field has two digits.
#include "calendar/dateparse.h"

#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/textcase.h"
#include "calendar/clock.h"
#include "calendar/daynum.h"

char todaytext[20];
bool todaytextset = false;

namespace {

constexpr int firstyear = 1980;
constexpr int lastyear = 2079;
constexpr char nodatetext[] = "????????";

struct Keyword {
  const char* word;
  std::size_t length;  // characters compared
};

// Entries that stand for the reference date itself.
constexpr Keyword referencewords[] = {{"yy/mm/dd", 8}, {"today", 5}};

// Entries a fixed number of days from the reference; forbidden is the mode
// in which the word can never be right.
struct RelativeWord {
  Keyword keyword;
  int days;
  char forbidden;
};
constexpr RelativeWord relativewords[] = {
    {{"tomorrow", 8}, 1, 'p'},
    {{"yesterday", 9}, -1, 'f'},
    {{"week", 4}, 7, 0},
};

constexpr Keyword nextmonthword = {"month", 5};

// Weekday names by weekday index, month names by month - 1.
constexpr const char* weekdaywords[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr const char* monthwords[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

// Units of a count: "2 weeks", "-1 month", "3 day".
enum class Unit { week, month, year, day };
struct UnitWord {
  Keyword keyword;
  Unit unit;
};
constexpr UnitWord unitwords[] = {
    {{"week", 4}, Unit::week},
    {{"month", 5}, Unit::month},
    {{"year", 4}, Unit::year},
    {{"day", 3}, Unit::day},
};

bool startswith(const char* text, const Keyword& k) {
  return std::strncmp(text, k.word, k.length) == 0;
}

// The date a relative entry is counted from.
struct Reference {
  int year;  // full year
  int month;
  int day;
  DayNumber number;
  int wday;
};

// Where the reading of an entry has got to; readnumber, readmonth and
// skipblanks move it forward.
struct Scan {
  const char* pos;  // the next character to read
};

// One call of the parser: the field it rewrites, what it is checked against
// and how far it has been read.
struct Parse {
  char* entry;
  std::size_t length;  // the entry's length as typed
  char mode;
  Reference ref;
  Scan scan;
};

constexpr int16_t NOMONTH = 13;

// Signed decimal number at the scan position, 16 bits; 0 when no digit
// follows. A sign without digits is consumed.
int16_t readnumber(Scan& s) {
  bool negative = false;
  if (*s.pos == '+') {
    ++s.pos;
  } else if (*s.pos == '-') {
    ++s.pos;
    negative = true;
  }
  uint16_t value = 0;
  while (isasciidigit(*s.pos)) {
    value = static_cast<uint16_t>(value * 10 + (*s.pos - '0'));
    ++s.pos;
  }
  const auto number = static_cast<int16_t>(value);
  return negative ? static_cast<int16_t>(-number) : number;
}

// Month 1-12 named at the scan position, NOMONTH for none; the rest of the
// word is skipped either way.
int16_t readmonth(Scan& s) {
  int16_t month = NOMONTH;
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(s.pos, monthwords[i], 3) == 0) {
      month = static_cast<int16_t>(i + 1);
      break;
    }
  }
  while (*s.pos != '\0' && *s.pos != ' ') ++s.pos;
  return month;
}

void skipblanks(Scan& s) {
  while (*s.pos == ' ') ++s.pos;
}

// A word is known by its first letters ("weeks", "monthly", "friday"); the
// letters after them (the entry is in lower case by now) are read with it.
void skipword(Scan& s, const char* word) {
  s.pos = word;
  while (*s.pos >= 'a' && *s.pos <= 'z') ++s.pos;
}

// The field now holds text (eight characters); what stood behind it is cleared
// so that no part of the entry is left in the buffer.
void setfield(Parse& p, const char* text) {
  std::memcpy(p.entry, text, 8);
  p.entry[8] = '\0';
  if (p.length > 9) std::memset(p.entry + 9, 0, p.length - 9);
}

int16_t nodate(Parse& p) {
  setfield(p, nodatetext);
  return DATENONE;
}

// A year as typed: two digits through the century window, or a full year.
bool typedyear(int typed, int& year) {
  if (typed < 0) return false;
  year = typed >= 100 ? typed : fullyear(typed);
  return year >= firstyear && year <= lastyear;
}

bool modeallows(char mode, int order) {
  if (mode == 'p') return order <= 0;
  if (mode == 'f') return order >= 0;
  return true;
}

// A date made of its parts; the mode is tested against today. Parts that no
// DateText can hold (a year outside the window, month 13, day 0 or 32) are no
// date; a day the month lacks ("feb 30") is kept.
int16_t calendarresult(Parse& p, int year, int month, int day) {
  char kept[8] = {};
  for (int i = 0; i < 8 && p.entry[i] != '\0'; ++i) kept[i] = p.entry[i];
  if (year < firstyear || year > lastyear || month < 1 || month > 12 || day < 1 || day > 31) {
    return nodate(p);
  }
  char text[9];
  formatdate(text, year, month, day);
  if (!modeallows(p.mode, datecompare(text, todaytext))) return nodate(p);
  setfield(p, text);
  return std::memcmp(text, kept, 8) == 0 ? DATEASTYPED : DATECONVERTED;
}

// A date counted in days; the mode is tested against the reference.
int16_t daynumberresult(Parse& p, DayNumber n) {
  int16_t day, month, year;
  fromdaynumber(n, day, month, year);
  if (year < firstyear || year > lastyear) return nodate(p);
  if (!modeallows(p.mode, n < p.ref.number ? -1 : n > p.ref.number ? 1 : 0)) return nodate(p);
  char text[9];
  formatdate(text, year, month, day);
  setfield(p, text);
  return DATECONVERTED;
}

int monthlength(int month, int year) {
  if (month == 2) return year % 4 == 0 ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  return 31;
}

// Brings a counted month into 1-12 and a day beyond its month into the
// following months. A day below 1 is left as it is.
void carry(int& year, int& month, int& day) {
  bool changed;
  do {
    changed = false;
    if (month > 12) {
      changed = true;
      const int q = (1 - month) / -12;
      year += q;
      month -= 12 * q;
    }
    if (month < 1) {
      changed = true;
      const int q = (12 - month) / 12;
      year -= q;
      month += 12 * q;
    }
    const int length = monthlength(month, year);
    if (day > length) {
      day -= length;
      month += 1;
      changed = true;
    }
  } while (changed);
}

// Two or three numbers separated by "/", placed by size:
//   yyyy/mm/dd  dd/mm/yy  mm/dd/yy  mm/dd  dd/mm
int16_t numericdate(Parse& p, int first) {
  Scan& s = p.scan;
  ++s.pos;
  const int second = readnumber(s);
  if (second == 0) return nodate(p);
  int third = p.ref.year;
  if (*s.pos == '/') {
    ++s.pos;
    third = readnumber(s);
    if (third == 0) return nodate(p);
  }
  int year = 0, month = 0, day = 0;
  if (first > 31) {
    year = first;
  } else if (first >= 13) {
    day = first;
  } else {
    month = first;
  }
  if (second > 31) {
    if (year != 0) return nodate(p);
    year = second;
  } else if (second >= 13) {
    if (day != 0) return nodate(p);
    day = second;
  } else if (month == 0) {
    month = second;
  } else if (day == 0) {
    day = second;
  } else {
    year = second;
  }
  if (month == 0) {
    if (third >= 13) return nodate(p);
    month = third;
  } else if (day == 0) {
    if (third >= 32) return nodate(p);
    day = third;
  } else {
    year = third;
  }
  if (!typedyear(year, year)) return nodate(p);
  return calendarresult(p, year, month, day);
}

// The unit word at the scan position, read whole; false when none is there.
bool readunit(Scan& s, Unit& unit) {
  for (const UnitWord& u : unitwords) {
    if (!startswith(s.pos, u.keyword)) continue;
    skipword(s, s.pos);
    unit = u.unit;
    return true;
  }
  return false;
}

// k units from the reference: weeks and days count days, months and years
// the calendar (with the carry: 31 January and one month is 3 March).
int16_t countresult(Parse& p, int k, Unit unit) {
  const Reference& r = p.ref;
  int year = r.year, month = r.month, day = r.day;
  switch (unit) {
    case Unit::week:
      return daynumberresult(p, r.number + 7 * k);
    case Unit::day:
      return daynumberresult(p, r.number + k);
    case Unit::month:
      month += k;
      break;
    case Unit::year:
      year += k;
      break;
  }
  carry(year, month, day);
  return calendarresult(p, year, month, day);
}

// One to most digits at the scan position into value; false when there is
// no digit or more than most of them.
bool readdigits(Scan& s, int most, int& value) {
  value = 0;
  int count = 0;
  for (; isasciidigit(*s.pos); ++s.pos) {
    if (++count > most) return false;
    value = value * 10 + (*s.pos - '0');
  }
  return count > 0;
}

// The year of an ISO date: four digits at the entry's start, the first not
// a 0, then a "-". Two digits are never an ISO year ("15-01-27" is no date).
bool isoyear(const Parse& p) {
  const char* e = p.entry;
  return p.scan.pos == e + 4 && *p.scan.pos == '-' && e[0] >= '1' && e[0] <= '9' &&
         isasciidigit(e[1]) && isasciidigit(e[2]) && isasciidigit(e[3]);
}

// A date year first, as ISO 8601 writes it:
//   yyyy-mm-dd  yyyy-m-d
// Unlike the other numeric forms, a day the month does not have is no date.
int16_t isodate(Parse& p, int year) {
  Scan& s = p.scan;
  int month, day;
  ++s.pos;
  if (!readdigits(s, 2, month) || *s.pos != '-') return nodate(p);
  ++s.pos;
  if (!readdigits(s, 2, day)) return nodate(p);
  if (month < 1 || month > 12 || day < 1 || day > monthlength(month, year)) return nodate(p);
  return calendarresult(p, year, month, day);
}

// A count and what it counts:
//   k week(s)  k month(s)  k year(s)  k day(s)  k (a day of this month)
//   k monthname [year]
int16_t countedform(Parse& p, int k) {
  const Reference& r = p.ref;
  Scan& s = p.scan;
  Unit unit;
  if (readunit(s, unit)) return countresult(p, k, unit);
  int year = r.year, month = r.month, day = k;
  const int named = readmonth(s);
  if (named != NOMONTH) {
    month = named;
    skipblanks(s);
    if (*s.pos != '\0') {
      const int typed = readnumber(s);
      if (typed == 0 || !typedyear(typed, year)) return nodate(p);
    }
  }
  carry(year, month, day);
  return calendarresult(p, year, month, day);
}

// The first day after the reference that is weekday i, never the
// reference itself; and the last one before it.
DayNumber weekdayafter(const Reference& r, int i) {
  return r.number + (i - r.wday) + (i <= r.wday ? 7 : 0);
}
DayNumber weekdaybefore(const Reference& r, int i) {
  return r.number + (i - r.wday) - (i >= r.wday ? 7 : 0);
}

// The weekday named by its first three letters at word, the scan moved
// past the word; -1 for none.
int readweekday(Scan& s, const char* word) {
  for (int i = 0; i < 7; ++i) {
    if (std::strncmp(word, weekdaywords[i], 3) != 0) continue;
    skipword(s, word);
    return i;
  }
  return -1;
}

// The short words below are taken only whole ("in", never "inch"): a word
// known by its first letters would take too much.
bool readword(Scan& s, const char* word) {
  const std::size_t length = std::strlen(word);
  if (std::strncmp(s.pos, word, length) != 0) return false;
  if (s.pos[length] != '\0' && s.pos[length] != ' ') return false;
  s.pos += length;
  return true;
}

// The last day of the reference's month, or of its year.
int16_t endofresult(Parse& p, Unit unit) {
  const Reference& r = p.ref;
  const int month = unit == Unit::year ? 12 : r.month;
  const int day = monthlength(month, r.year);
  return daynumberresult(p, daynumber(static_cast<int16_t>(day), static_cast<int16_t>(month),
                                      static_cast<int16_t>(r.year)));
}

constexpr int NOWORDFORM = -1;

// Words that begin the entry and are counted from the reference; an entry
// that begins with none of them gives NOWORDFORM, with the scan where it
// was. A form begun but not finished is no date.
int wordform(Parse& p) {
  Scan& s = p.scan;
  const char* const resume = s.pos;
  s.pos = p.entry;
  Unit unit;
  //   next weekday: the first such day after the reference, in every mode
  //   next week|month|year|day: as "1 week" and so on
  if (readword(s, "next")) {
    skipblanks(s);
    if (readunit(s, unit)) return countresult(p, 1, unit);
    const int i = readweekday(s, s.pos);
    return i < 0 ? nodate(p) : daynumberresult(p, weekdayafter(p.ref, i));
  }
  //   in k week(s)|month(s)|year(s)|day(s): as "k week" and so on, k without a sign
  if (readword(s, "in")) {
    skipblanks(s);
    if (!isasciidigit(*s.pos)) return nodate(p);
    const int k = readnumber(s);
    if (k == 0 || *s.pos != ' ') return nodate(p);
    skipblanks(s);
    return readunit(s, unit) ? countresult(p, k, unit) : nodate(p);
  }
  //   eom  eoy  end of month  end of year
  if (readword(s, "eom")) return endofresult(p, Unit::month);
  if (readword(s, "eoy")) return endofresult(p, Unit::year);
  if (readword(s, "end")) {
    skipblanks(s);
    if (!readword(s, "of")) return nodate(p);
    skipblanks(s);
    if (!readunit(s, unit) || (unit != Unit::month && unit != Unit::year)) return nodate(p);
    return endofresult(p, unit);
  }
  s.pos = resume;
  return NOWORDFORM;
}

// Words counted from the reference, and a month name with a day:
//   tomorrow  yesterday  week  month  sun..sat  monthname day[,] [year]
// and the words of wordform, before the month name is looked for.
int16_t keywordform(Parse& p) {
  const Reference& r = p.ref;
  for (const RelativeWord& w : relativewords) {
    if (!startswith(p.entry, w.keyword)) continue;
    skipword(p.scan, p.entry);
    if (p.mode == w.forbidden) return nodate(p);
    return daynumberresult(p, r.number + w.days);
  }
  if (startswith(p.entry, nextmonthword)) {
    skipword(p.scan, p.entry);
    const int month = r.month == 12 ? 1 : r.month + 1;
    const int year = r.month == 12 ? r.year + 1 : r.year;
    return daynumberresult(p, daynumber(static_cast<int16_t>(r.day), static_cast<int16_t>(month),
                                        static_cast<int16_t>(year)));
  }
  if (const int i = readweekday(p.scan, p.entry); i >= 0)
    return daynumberresult(p, p.mode == 'p' ? weekdaybefore(r, i) : weekdayafter(r, i));
  if (const int word = wordform(p); word != NOWORDFORM) return static_cast<int16_t>(word);
  Scan& s = p.scan;
  const int month = readmonth(s);
  if (month == NOMONTH) return nodate(p);
  skipblanks(s);
  const int day = readnumber(s);
  if (day == 0) return nodate(p);
  if (*s.pos == ',') ++s.pos;
  skipblanks(s);
  const int typed = readnumber(s);
  int year = r.year;
  if (typed != 0 && !typedyear(typed, year)) return nodate(p);
  return calendarresult(p, year, month, day);
}

// "yy/mm/dd" with a real month and day, as this system writes a date.
bool isowndate(const char* t) {
  if (!isdigitdate(t)) return false;
  const int month = twodigits(t + 3), day = twodigits(t + 6);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool readreference(const char* text, Reference& r) {
  int yy, mm, dd;
  if (!scandate(text, yy, mm, dd)) return false;
  r.year = fullyear(yy);
  r.month = mm;
  r.day = dd;
  r.number = daynumber(static_cast<int16_t>(dd), static_cast<int16_t>(mm),
                       static_cast<int16_t>(r.year));
  char name[10];
  r.wday = weekday(r.number, name);
  return true;
}

void filltoday() {
  if (todaytextset) return;
  char stamp[18];
  timestamp(stamp);
  std::memcpy(todaytext, stamp, 8);
  todaytext[8] = '\0';
  todaytextset = true;
}

}  // namespace

namespace {

// The entry of p read against the reference; p.scan ends where the reading
// stopped.
int16_t readentry(Parse& p, const char* reference) {
  char* entry = p.entry;
  if (!readreference(reference, p.ref)) return nodate(p);
  for (char* c = entry; *c != '\0'; ++c) *c = static_cast<char>(downcase(*c));

  for (const Keyword& k : referencewords) {
    if (!startswith(entry, k)) continue;
    skipword(p.scan, entry + k.length);
    char text[9] = {};
    for (int i = 0; i < 8 && reference[i] != '\0'; ++i) text[i] = reference[i];
    setfield(p, text);
    return DATEREFERENCE;
  }
  // A date as this system writes it is read back as itself: "05/03/04" is
  // 4 March 2005, whatever the placement rules below would make of it.
  if (isowndate(entry) && (entry[8] == '\0' || entry[8] == ' ')) {
    p.scan.pos = entry + 8;
    return calendarresult(p, fullyear(twodigits(entry)), twodigits(entry + 3), twodigits(entry + 6));
  }

  const int first = readnumber(p.scan);
  if (first == 0) return keywordform(p);
  if (*p.scan.pos == '/') return numericdate(p, first);
  if (isoyear(p)) return isodate(p, first);
  if (*p.scan.pos != '\0' && *p.scan.pos != ' ') return nodate(p);
  skipblanks(p.scan);
  return countedform(p, first);
}

}  // namespace

int16_t parsedatefromused(char* entry, char mode, const char* reference, std::size_t& used) {
  filltoday();
  Parse p{entry, std::strlen(entry), mode, {}, {entry}};
  const int16_t result = readentry(p, reference);
  used = static_cast<std::size_t>(p.scan.pos - entry);
  return result;
}

int16_t parsedatefrom(char* entry, char mode, const char* reference) {
  std::size_t used;
  return parsedatefromused(entry, mode, reference, used);
}

int16_t parsedateused(char* entry, char mode, std::size_t& used) {
  return parsedatefromused(entry, mode, todaytext, used);
}

int16_t parsedate(char* entry, char mode) {
  std::size_t used;
  return parsedateused(entry, mode, used);
}

// "yy/mm/dd +offset" or "yy/mm/dd -offset": the offset is any entry the
// parser reads, counted from the typed date.
int16_t shiftdateused(char* entry, char mode, std::size_t& used) {
  if (!isowndate(entry) || entry[8] != ' ') return parsedateused(entry, mode, used);
  Scan s{entry + 9};
  skipblanks(s);
  const char* offset;
  if (*s.pos == '+') {
    offset = s.pos + 1;
  } else if (*s.pos == '-') {
    offset = s.pos;
  } else {
    return parsedateused(entry, mode, used);
  }
  char reference[9];
  std::memcpy(reference, entry, 8);
  reference[8] = '\0';

  // The offset is parsed in a buffer of its own, so the result can never run
  // past the end of the field, and moves to the field's start.
  std::string work(offset);
  if (work.size() < 9) work.resize(9, '\0');
  std::size_t offsetused = 0;
  const int16_t result = parsedatefromused(work.data(), mode, reference, offsetused);
  used = static_cast<std::size_t>(offset - entry) + offsetused;
  const std::size_t length = std::strlen(entry);
  std::memcpy(entry, work.data(), 8);
  std::memset(entry + 8, 0, length - 8);
  return result;
}

int16_t shiftdate(char* entry, char mode) {
  std::size_t used;
  return shiftdateused(entry, mode, used);
}
