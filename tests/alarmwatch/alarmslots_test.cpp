// The slot reader and the clock arithmetic: what a slot reads as, how its
// time shows, and when it comes due, for every kind of slot and moment,
// the nights of the clock's changes for summer time among them.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "alarmfile/alarmfile.h"
#include "alarmwatch/alarmtimes.h"
#include "tests/alarmset/alarmtest.h"

namespace {

using namespace alarmtest;

// Copies exactly as many bytes as the buffer holds. A shorter string makes `at` throw instead of
// leaving zeros, which would read as set slots, since only FFh in byte 0 marks a slot free; bytes
// beyond the buffer are ignored.
AlarmBuffer bufferof(const std::string& bytes) {
  AlarmBuffer buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(bytes.at(i));
  return buffer;
}

// Each slot runs through `readalarms` and then `alarmclock`, so one row checks both the numbers
// read and the text shown for them.
TEST(AlarmSlots, SlotsReadAsTheirTimeAndDescription) {
  struct Case {
    std::string slot;
    // What the reader must return, not the raw bytes: hour byte 24 becomes 12, and a minute of 60
    // or an hour of 25 turns both fields into -1.
    int hour, minute;
    const char* clock;
    std::string description;
  };
  // A description ends at the first two blanks or at the end of the slot. Eight bytes come before
  // it (minute, hour, six of clock text), so 52 letters fill the 60 bytes and leave no room for
  // blanks. Control bytes such as 07h and 7Fh come back as question marks.
  const Case cases[] = {
      {setslot(30, 14, "0230PM", "call home  "), 14, 30, "02:30 PM", "call home"},
      {setslot(0, 0, "1200AM", "midnight  "), 0, 0, "12:00 AM", "midnight"},
      {setslot(15, 12, "1215PM", "lunch  "), 12, 15, "12:15 PM", "lunch"},
      // Older files store noon as 24.
      {setslot(5, 24, "1205PM", "old noon  "), 12, 5, "12:05 PM", "old noon"},
      {setslot(59, 23, "1159PM", "late  "), 23, 59, "11:59 PM", "late"},
      {setslot(1, 1, "0101AM", "  "), 1, 1, "01:01 AM", ""},
      // An older, longer description behind the two blanks is not read.
      {setslot(15, 8, "0815AM", "gym  h longer old description  "), 8, 15, "08:15 AM", "gym"},
      // A description cut at the end of the slot has no closing blanks.
      {setslot(59, 23, "1159PM", std::string(52, 'x')), 23, 59, "11:59 PM", std::string(52, 'x')},
      {setslot(2, 3, "0302AM", "bell\x07here\x7f  "), 3, 2, "03:02 AM", "bell?here?"},
      // Bytes no clock shows: listed, never rung.
      {setslot(60, 10, "1060AM", "bad minute  "), -1, -1, "??:?? ??", "bad minute"},
      {setslot(0, 25, "1300PM", "bad hour  "), -1, -1, "??:?? ??", "bad hour"},
      {setslot(0, 0xFF, "0000AM", "hour FFh  "), -1, -1, "??:?? ??", "hour FFh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    // The slot under test is second of five, so its expected number 1 shows that slots count from
    // 0 and that the free ones around it yield no entry.
    const std::vector<Alarm> alarms = readalarms(bufferof(freeslot() + c.slot + freeslot() + freeslot() + freeslot()));
    // Must stop the test on failure, because the lines below index `alarms[0]`. A slot with an
    // impossible time has to pass here too: it is still returned as an alarm.
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].slot, 1);
    EXPECT_EQ(alarms[0].hour, c.hour);
    EXPECT_EQ(alarms[0].minute, c.minute);
    EXPECT_EQ(alarmclock(alarms[0]), c.clock);
    EXPECT_EQ(alarms[0].description, c.description);
  }
}

// Byte 0 holds the minute, or FFh for a free slot. Slots 0 and 1 put FFh in one of the first two
// bytes each, so a reader that looked at the hour to decide would get one of them wrong.
TEST(AlarmSlots, OnlyByteZeroDecidesAndFreeingChangesOnlyIt) {
  // A free slot with an hour and a text is free; a set slot with hour FFh
  // is set.
  const std::string file = setslot(0xFF, 14, "0230PM", "done  ") + setslot(7, 0xFF, "0000AM", "odd  ") +
                           freeslot() + setslot(30, 9, "0930AM", "tea  ") + freeslot();
  AlarmBuffer buffer = bufferof(file);
  const std::vector<Alarm> alarms = readalarms(buffer);
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].slot, 1);
  EXPECT_EQ(alarms[1].slot, 3);
  // Takes the same number, counted from 0, that `readalarms` put in `Alarm::slot`.
  freealarm(buffer, 3);
  std::string expected = file;
  // Slot 3 begins at 3 * 60 = 180, where the minute 30 gives way to FFh.
  expected[180] = '\xFF';
  // Comparing all the bytes, not just the slot, shows that the hour, clock text and description of
  // the freed alarm survive, as do its neighbours.
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
}

TEST(AlarmSlots, AlarmLineIsTheTimeThenTheDescription) {
  Alarm alarm;
  alarm.hour = 14;
  alarm.minute = 30;
  alarm.description = "call home";
  EXPECT_EQ(alarmline(alarm), "02:30 PM call home");
  // Without a description the blank after the time must go as well, so the line ends at "PM".
  alarm.description.clear();
  EXPECT_EQ(alarmline(alarm), "02:30 PM");
}

// An alarm with only a time; the slot number and description keep their defaults, as the clock
// tests do not use them.
Alarm at(int hour, int minute) {
  Alarm alarm;
  alarm.hour = hour;
  alarm.minute = minute;
  return alarm;
}

// Central European time, without the time zone files: summer time from the
// last Sunday of March 02:00 to the last Sunday of October 03:00. In 2026
// the clock jumps from 02:00 CET to 03:00 CEST on 29 March and goes back
// from 03:00 CEST to 02:00 CET on 25 October.
class AlarmClock : public ::testing::Test {
 protected:
  // In this notation offsets count westward, so "CET-1" is one hour ahead of UTC. "M3.5.0" means
  // month 3, last week, Sunday, at the default 02:00; "/3" sets the October change to 03:00. As a
  // fixture member the zone is set up before each test body and torn down after it.
  LocalZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

// The instant returned lies strictly after `now`: asked at 14:30:00 sharp, a 14:30 alarm gives
// tomorrow. Asking again at the moment of ringing therefore cannot return the same instant.
TEST_F(AlarmClock, TheNextInstantOfAnAlarmAndTheSecondsToWaitForIt) {
  struct Case {
    const char* what;
    Alarm alarm;
    const char* now;
    const char* next;
    // Seconds that really pass, not the difference between the two clock readings. From 02:59:50
    // CEST to 03:00:00 CET the clock seems to move 10 seconds, but the repeated hour makes it
    // 3610.
    long seconds;
  };
  // Days are stepped by the calendar, not by 86400 seconds. From 01:59:50 on 29 March to 01:59:00
  // the next day is 23 hours less 50 seconds, 82750; from 02:30:30 CEST on 25 October to 02:30:00
  // the next day is 25 hours less 30 seconds, 89970.
  const Case cases[] = {
      {"a second before its minute", at(14, 30), "2026-12-25 14:29:59 CET", "2026-12-25 14:30:00 CET", 1},
      {"its minute rung: tomorrow's", at(14, 30), "2026-12-25 14:30:00 CET", "2026-12-26 14:30:00 CET", 86400},
      {"over midnight into a new year", at(0, 0), "2026-12-31 23:59:30 CET", "2027-01-01 00:00:00 CET", 30},
      {"over the end of February", at(23, 59), "2026-02-28 23:59:30 CET", "2026-03-01 23:59:00 CET", 86370},
      // The spring night: 01:59:59 CET is followed by 03:00:00 CEST.
      {"spring: 03:00 ten seconds after 01:59:50", at(3, 0), "2026-03-29 01:59:50 CET", "2026-03-29 03:00:00 CEST", 10},
      {"spring: 03:10 ten minutes later", at(3, 10), "2026-03-29 01:59:50 CET", "2026-03-29 03:10:00 CEST", 610},
      {"spring: 02:30, skipped, at the gap's end", at(2, 30), "2026-03-29 01:59:50 CET", "2026-03-29 03:00:00 CEST", 10},
      {"spring: 02:00, skipped, at the gap's end", at(2, 0), "2026-03-29 01:59:50 CET", "2026-03-29 03:00:00 CEST", 10},
      {"spring: tomorrow's 02:30 is skipped", at(2, 30), "2026-03-28 02:40:00 CET", "2026-03-29 03:00:00 CEST", 84000},
      {"spring: 01:59 rung, the next in 23 hours", at(1, 59), "2026-03-29 01:59:50 CET", "2026-03-30 01:59:00 CEST", 82750},
      // The autumn night: 02:59:59 CEST is followed by 02:00:00 CET.
      {"autumn: 02:30 at its first showing", at(2, 30), "2026-10-25 02:29:50 CEST", "2026-10-25 02:30:00 CEST", 10},
      {"autumn: 02:30 rung, not again an hour later", at(2, 30), "2026-10-25 02:30:30 CEST", "2026-10-26 02:30:00 CET", 89970},
      {"autumn: the second showing is no alarm", at(2, 30), "2026-10-25 02:10:00 CET", "2026-10-26 02:30:00 CET", 87600},
      {"autumn: 03:00 after the hour shown twice", at(3, 0), "2026-10-25 02:59:50 CEST", "2026-10-25 03:00:00 CET", 3610},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::time_t now = localmoment(c.now);
    // Guards the table itself: a moment that could not be converted would otherwise be passed on
    // as an ordinary time.
    ASSERT_NE(now, -1) << c.now;
    const std::time_t next = nextalarm(c.alarm, now);
    // The text includes the zone's abbreviation, which tells the two showings of 02:30 in October
    // apart.
    EXPECT_EQ(localtext(next), c.next);
    EXPECT_EQ(next - now, c.seconds);
  }
}

// The span looked at excludes `after` and includes `now`. Looks that each start where the previous
// one ended thus cover every instant once, with no alarm rung twice or lost between them.
TEST_F(AlarmClock, DueWhenItsInstantFallsAfterTheLastLookUpToNow) {
  struct Case {
    const char* what;
    Alarm alarm;
    // The moment of the previous look, already dealt with: a 14:30 alarm is not due when this is
    // 14:30:00, but is due when it is 14:29:59 and `now` is 14:30:00.
    const char* after;
    const char* now;
    bool due;
  };
  // Moments compare as seconds since the epoch, so 02:59:59 CEST to 02:00:00 CET is a span of one
  // second and holds no 02:30. When the clock is set back from 15:00 to 14:30 the span is empty
  // and nothing is due. The alarm without a clock time stays silent even over a full day, which
  // holds every minute once.
  const Case cases[] = {
      {"its own minute", at(14, 30), "2026-12-25 14:29:59 CET", "2026-12-25 14:30:00 CET", true},
      {"a minute early", at(14, 30), "2026-12-25 14:28:59 CET", "2026-12-25 14:29:59 CET", false},
      {"its minute looked at already", at(14, 30), "2026-12-25 14:30:00 CET", "2026-12-25 14:30:40 CET", false},
      {"a minute late, its minute not looked at", at(14, 30), "2026-12-25 14:29:59 CET", "2026-12-25 14:31:10 CET", true},
      {"passed before the last look", at(14, 30), "2026-12-25 14:31:00 CET", "2026-12-25 14:40:00 CET", false},
      {"an hour caught up with", at(14, 30), "2026-12-25 14:00:00 CET", "2026-12-25 15:00:00 CET", true},
      {"over midnight", at(0, 10), "2026-12-25 23:50:00 CET", "2026-12-26 00:20:00 CET", true},
      {"over midnight, not yet", at(0, 30), "2026-12-25 23:50:00 CET", "2026-12-26 00:20:00 CET", false},
      {"next day, a minute early", at(14, 30), "2026-12-25 14:31:00 CET", "2026-12-26 14:29:00 CET", false},
      {"next day, its minute", at(14, 30), "2026-12-25 14:31:00 CET", "2026-12-26 14:30:00 CET", true},
      {"a day or more asleep", at(3, 0), "2026-12-25 03:00:00 CET", "2026-12-26 03:00:00 CET", true},
      {"clock set back", at(14, 30), "2026-12-25 15:00:00 CET", "2026-12-25 14:30:00 CET", false},
      {"no clock time", Alarm{}, "2026-12-25 00:00:00 CET", "2026-12-26 00:00:00 CET", false},
      {"spring: not before the jump", at(3, 0), "2026-03-29 01:59:50 CET", "2026-03-29 01:59:59 CET", false},
      {"spring: 03:00 at the jump", at(3, 0), "2026-03-29 01:59:50 CET", "2026-03-29 03:00:00 CEST", true},
      {"spring: 02:30, skipped, at the jump", at(2, 30), "2026-03-29 01:59:50 CET", "2026-03-29 03:00:00 CEST", true},
      {"spring: 03:01 not at the jump", at(3, 1), "2026-03-29 01:59:50 CET", "2026-03-29 03:00:00 CEST", false},
      {"autumn: 02:30 at its first showing", at(2, 30), "2026-10-25 02:29:59 CEST", "2026-10-25 02:30:00 CEST", true},
      {"autumn: the clock goes back past 02:30", at(2, 30), "2026-10-25 02:59:59 CEST", "2026-10-25 02:00:00 CET", false},
      {"autumn: its second showing", at(2, 30), "2026-10-25 02:29:59 CET", "2026-10-25 02:30:00 CET", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::time_t after = localmoment(c.after), now = localmoment(c.now);
    // Left unchecked, -1 would count as the second before the epoch, and a span starting there
    // would make almost any alarm due.
    ASSERT_NE(after, -1) << c.after;
    ASSERT_NE(now, -1) << c.now;
    EXPECT_EQ(cameddue(c.alarm, after, now), c.due);
  }
}

}  // namespace
