#include "alarmwatch/alarmtimes.h"

#include <algorithm>
#include <cstdio>

namespace {

// A local date and time read as if it were UTC: a count of seconds that
// compares as the clock on the wall does.
std::time_t wallseconds(std::tm fields) { return timegm(&fields); }

std::time_t wallsecondsat(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return wallseconds(local);
}

// The first instant at which the local clock shows `want` (a date and a
// time of day) or a later time: that instant when the clock shows it once;
// the first of the two when the clock goes back over it; the end of the
// gap when the clock jumps over it.
std::time_t firstshowing(const std::tm& want) {
  const std::time_t wall = wallseconds(want);
  // mktime reads the fields once as standard time and once as summer
  // time; the readings that land on the time asked for are its showings.
  std::time_t readings[2];
  bool shown[2];
  for (int summer : {0, 1}) {
    std::tm fields = want;
    fields.tm_isdst = summer;
    readings[summer] = mktime(&fields);
    shown[summer] = wallsecondsat(readings[summer]) == wall;
  }
  if (shown[0] && shown[1]) return std::min(readings[0], readings[1]);
  if (shown[0] || shown[1]) return shown[0] ? readings[0] : readings[1];

  // The clock skips the time: the gap's end lies between the two
  // readings, the clock before it short of the time, after it past it.
  std::time_t before = std::min(readings[0], readings[1]), after = std::max(readings[0], readings[1]);
  if (wallsecondsat(before) >= wall || wallsecondsat(after) < wall) {
    // No gap of summer time (a zone that changed its offset otherwise):
    // mktime's own reading.
    std::tm fields = want;
    fields.tm_isdst = -1;
    return mktime(&fields);
  }
  while (after - before > 1) {
    const std::time_t middle = before + (after - before) / 2;
    (wallsecondsat(middle) >= wall ? after : before) = middle;
  }
  return after;
}

}  // namespace

std::string alarmclock(const Alarm& alarm) {
  if (!alarm.valid()) return "??:?? ??";
  const int twelve = alarm.hour % 12 == 0 ? 12 : alarm.hour % 12;
  char text[24];
  std::snprintf(text, sizeof text, "%02d:%02d %s", twelve, alarm.minute, alarm.hour < 12 ? "AM" : "PM");
  return text;
}

std::string alarmline(const Alarm& alarm) {
  std::string line = alarmclock(alarm);
  if (!alarm.description.empty()) line += " " + alarm.description;
  return line;
}

std::time_t minutestart(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return moment - std::min(local.tm_sec, 59);
}

std::time_t nextalarm(const Alarm& alarm, std::time_t after) {
  std::tm day{};
  localtime_r(&after, &day);
  day.tm_hour = alarm.hour;
  day.tm_min = alarm.minute;
  day.tm_sec = 0;
  // Its minute today, or once that has passed, the next day's; a day more
  // should a zone's odd change put that one no later.
  std::time_t due = firstshowing(day);
  for (int later = 1; later <= 2 && due <= after; ++later) {
    std::tm next = day;
    next.tm_mday += later;  // mktime and timegm carry over to the next month
    due = firstshowing(next);
  }
  return due;
}

bool cameddue(const Alarm& alarm, std::time_t after, std::time_t now) {
  return alarm.valid() && nextalarm(alarm, after) <= now;
}
