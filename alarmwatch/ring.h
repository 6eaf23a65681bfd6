// Raising an alarm: the line and a bell on standard output, and a desktop
// notification through notify-send when it is on the PATH and a graphical
// session is there.
#pragma once

#include "alarmwatch/alarmtimes.h"

// "*** ALARM *** 02:30 PM call home", a bell, a line end; then the
// notification, started without waiting for it.
void ringalarm(const Alarm& alarm);

// Collects notification commands that have ended.
void reapnotifiers();
