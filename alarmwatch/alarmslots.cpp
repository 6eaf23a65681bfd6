/*
 * Turns the bytes of an alarm file into alarms and works out when they are due. An alarm with an
 * impossible time stays in the list but is marked invalid, so it can be shown yet never comes due.
 * The due checks compare an alarm's minute of the day with a running count of wall minutes, modulo
 * one day.
 */
#include "alarmwatch/alarmslots.h"

#include <cstdio>

namespace {

constexpr int minutesperday = 24 * 60;

// The % operator keeps the sign of `value`: -1430 % 1440 is -1430, which becomes 10 here.
int floormod(std::int64_t value, int divisor) {
  const int rest = static_cast<int>(value % divisor);
  return rest < 0 ? rest + divisor : rest;
}

}  // namespace

int alarmhour(unsigned char hourbyte) {
  if (hourbyte < 24) return hourbyte;
  if (hourbyte == 24) return 12;
  return -1;
}

std::string alarmdescription(const unsigned char* slot) {
  std::string text;
  for (std::size_t pos = descriptionoffset; pos < alarmslotsize; ++pos) {
    const unsigned char c = slot[pos];
    // A single blank between words is kept; stopping at the pair keeps leftover bytes behind it
    // out of the text.
    if (c == ' ' && (pos + 1 == alarmslotsize || slot[pos + 1] == ' ')) break;
    text += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
  }
  return text;
}

std::vector<Alarm> readalarms(const AlarmBuffer& buffer) {
  std::vector<Alarm> alarms;
  for (std::size_t slot = 0; slot < alarmslotcount; ++slot) {
    const unsigned char* base = buffer.data() + slot * alarmslotsize;
    if (base[minuteoffset] == freeslotmark) continue;
    Alarm alarm;
    alarm.slot = static_cast<int>(slot);
    alarm.hour = alarmhour(base[houroffset]);
    alarm.minute = base[minuteoffset] < 60 ? base[minuteoffset] : -1;
    // One bad byte voids both fields, so no half-valid time remains.
    if (!alarm.valid()) alarm.hour = alarm.minute = -1;
    alarm.description = alarmdescription(base);
    alarms.push_back(std::move(alarm));
  }
  return alarms;
}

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

void freealarm(AlarmBuffer& buffer, int slot) {
  // Byte 0 alone decides whether a slot is free, for findfreeslot and readalarms alike.
  buffer[static_cast<std::size_t>(slot) * alarmslotsize + minuteoffset] = freeslotmark;
}

// Multiples of 1440 fall on local midnight, which lets floormod compare the count with
// minuteofday().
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
  // With `after` 1439, `now` 1441 and an alarm at 00:01, `wait` is 1 and 1441 <= 1441 holds.
  return after + 1 + wait <= now;
}

// Needs a valid alarm, which the caller checks first.
int minutesuntil(const Alarm& alarm, std::int64_t now) {
  const int wait = floormod(alarm.minuteofday() - now, minutesperday);
  return wait == 0 ? minutesperday : wait;
}
