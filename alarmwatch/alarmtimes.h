// An alarm's time as alarmwatch lists and rings it, and the clock
// arithmetic that says when it is due. The slots themselves are read by
// alarmfile/alarmfile.h.
//
// An alarm's minute is a local time of day; on each day it is turned into
// a real instant (mktime), and the watcher compares and sleeps in real
// seconds only. So a change of the clock for summer time neither delays nor
// repeats an alarm: a time the clock skips is due at the first instant
// after the gap, a time the clock shows twice is due at the first showing.
#pragma once

#include <ctime>
#include <string>

#include "alarmfile/alarmfile.h"

// "02:30 PM" for 14:30, "12:00 AM" for midnight; "??:?? ??" when the time
// is no clock time.
std::string alarmclock(const Alarm& alarm);

// "02:30 PM call home", or the time alone without a description.
std::string alarmline(const Alarm& alarm);

// The instant at which the local minute of `moment` began.
std::time_t minutestart(std::time_t moment);

// The first instant after `after` at which a valid alarm is due: its time
// of day on the local date of `after`, or on a later date.
std::time_t nextalarm(const Alarm& alarm, std::time_t after);

// Whether a valid alarm was due after the instant `after` and at or before
// `now`: a pause of a day or more covers every time.
bool cameddue(const Alarm& alarm, std::time_t after, std::time_t now);
