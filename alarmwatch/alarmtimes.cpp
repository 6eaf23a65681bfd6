#include "alarmwatch/alarmtimes.h"

#include <cstdio>

namespace {

constexpr int minutesperday = 24 * 60;

int floormod(std::int64_t value, int divisor) {
  const int rest = static_cast<int>(value % divisor);
  return rest < 0 ? rest + divisor : rest;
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

std::int64_t wallminute(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  // The local fields read as if they were UTC: a count without jumps.
  return static_cast<std::int64_t>(timegm(&local)) / 60;
}

bool cameddue(const Alarm& alarm, std::int64_t after, std::int64_t now) {
  if (!alarm.valid() || now <= after) return false;
  if (now - after >= minutesperday) return true;
  // The first minute after `after` that is the alarm's time of day.
  const int wait = floormod(alarm.minuteofday() - (after + 1), minutesperday);
  return after + 1 + wait <= now;
}

int minutesuntil(const Alarm& alarm, std::int64_t now) {
  const int wait = floormod(alarm.minuteofday() - now, minutesperday);
  return wait == 0 ? minutesperday : wait;
}
