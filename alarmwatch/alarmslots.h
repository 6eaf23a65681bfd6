// The alarms an alarm file holds, as alarmwatch lists and rings them, and
// the clock arithmetic that says when each is due. Works on a buffer in
// memory only (see alarmset/alarmfile.h for the layout).
//
// Times are counted in wall minutes: minutes of local clock time, as the
// clock on the wall shows them, so that an alarm at 02:30 PM rings when the
// clock shows 02:30 PM, summer time or not.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "alarmset/alarmfile.h"

struct Alarm {
  int slot = 0;     // 0-4
  int hour = -1;    // 0-23, -1 when the hour byte is no clock hour
  int minute = -1;  // 0-59, -1 when the minute byte is no clock minute
  std::string description;

  bool valid() const { return hour >= 0 && minute >= 0; }
  int minuteofday() const { return hour * 60 + minute; }
};

// The set slots (byte 0 not FFh), in slot order.
std::vector<Alarm> readalarms(const AlarmBuffer& buffer);

// The hour byte on the 24-hour clock: 0-23 as they are, 24 (as older files
// store noon) is 12; -1 for anything else.
int alarmhour(unsigned char hourbyte);

// "02:30 PM" for 14:30, "12:00 AM" for midnight; "??:?? ??" when the time
// is no clock time.
std::string alarmclock(const Alarm& alarm);

// The description: the slot's text from offset 8 up to the two blanks that
// end it (or the end of the slot), control characters shown as "?".
std::string alarmdescription(const unsigned char* slot);

// "02:30 PM call home", or the time alone without a description.
std::string alarmline(const Alarm& alarm);

// Marks the slot free (byte 0 FFh) and leaves its other bytes.
void freealarm(AlarmBuffer& buffer, int slot);

// The wall minute of a moment: its local date and time counted in minutes.
std::int64_t wallminute(std::time_t moment);

// Whether a valid alarm's time of day came after wall minute `after` and
// at or before `now`: a pause of a day or more covers every time.
bool cameddue(const Alarm& alarm, std::int64_t after, std::int64_t now);

// Wall minutes from `now` to the next minute at which the alarm is due,
// 1-1440 (its own minute comes again a day later).
int minutesuntil(const Alarm& alarm, std::int64_t now);
