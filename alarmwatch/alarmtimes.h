// An alarm's time as alarmwatch lists and rings it, and the clock
// arithmetic that says when it is due. The slots themselves are read by
// alarmfile/alarmfile.h.
//
// Times are counted in wall minutes: minutes of local clock time, as the
// clock on the wall shows them, so that an alarm at 02:30 PM rings when the
// clock shows 02:30 PM, summer time or not.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "alarmfile/alarmfile.h"

// "02:30 PM" for 14:30, "12:00 AM" for midnight; "??:?? ??" when the time
// is no clock time.
std::string alarmclock(const Alarm& alarm);

// "02:30 PM call home", or the time alone without a description.
std::string alarmline(const Alarm& alarm);

// The wall minute of a moment: its local date and time counted in minutes.
std::int64_t wallminute(std::time_t moment);

// Whether a valid alarm's time of day came after wall minute `after` and
// at or before `now`: a pause of a day or more covers every time.
bool cameddue(const Alarm& alarm, std::int64_t after, std::int64_t now);

// Wall minutes from `now` to the next minute at which the alarm is due,
// 1-1440 (its own minute comes again a day later).
int minutesuntil(const Alarm& alarm, std::int64_t now);
