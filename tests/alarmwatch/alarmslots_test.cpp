// The slot reader and the clock arithmetic: what a slot reads as, how its
// time shows, and when it comes due, for every kind of slot and moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "alarmfile/alarmfile.h"
#include "alarmwatch/alarmtimes.h"
#include "tests/alarmset/alarmtest.h"

namespace {

using namespace alarmtest;

AlarmBuffer bufferof(const std::string& bytes) {
  AlarmBuffer buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(bytes.at(i));
  return buffer;
}

TEST(AlarmSlots, SlotsReadAsTheirTimeAndDescription) {
  struct Case {
    std::string slot;
    int hour, minute;
    const char* clock;
    std::string description;
  };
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
    const std::vector<Alarm> alarms = readalarms(bufferof(freeslot() + c.slot + freeslot() + freeslot() + freeslot()));
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].slot, 1);
    EXPECT_EQ(alarms[0].hour, c.hour);
    EXPECT_EQ(alarms[0].minute, c.minute);
    EXPECT_EQ(alarmclock(alarms[0]), c.clock);
    EXPECT_EQ(alarms[0].description, c.description);
  }
}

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
  freealarm(buffer, 3);
  std::string expected = file;
  expected[180] = '\xFF';
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
}

TEST(AlarmSlots, AlarmLineIsTheTimeThenTheDescription) {
  Alarm alarm;
  alarm.hour = 14;
  alarm.minute = 30;
  alarm.description = "call home";
  EXPECT_EQ(alarmline(alarm), "02:30 PM call home");
  alarm.description.clear();
  EXPECT_EQ(alarmline(alarm), "02:30 PM");
}

Alarm at(int hour, int minute) {
  Alarm alarm;
  alarm.hour = hour;
  alarm.minute = minute;
  return alarm;
}

// Wall minutes of a day far from the epoch, and of the next.
constexpr std::int64_t today = 20000LL * 1440;
constexpr std::int64_t tomorrow = today + 1440;
constexpr std::int64_t wallat(std::int64_t day, int hour, int minute) { return day + hour * 60 + minute; }

TEST(AlarmSlots, DueWhenItsTimeOfDayFallsAfterTheLastLookUpToNow) {
  struct Case {
    const char* what;
    Alarm alarm;
    std::int64_t after, now;
    bool due;
  };
  const Case cases[] = {
      {"its own minute", at(14, 30), wallat(today, 14, 29), wallat(today, 14, 30), true},
      {"a minute early", at(14, 30), wallat(today, 14, 28), wallat(today, 14, 29), false},
      {"its minute looked at already", at(14, 30), wallat(today, 14, 30), wallat(today, 14, 30), false},
      {"a minute late, its minute not looked at", at(14, 30), wallat(today, 14, 29), wallat(today, 14, 31), true},
      {"passed before the last look", at(14, 30), wallat(today, 14, 31), wallat(today, 14, 40), false},
      {"an hour caught up with", at(14, 30), wallat(today, 14, 0), wallat(today, 15, 0), true},
      {"over midnight", at(0, 10), wallat(today, 23, 50), wallat(tomorrow, 0, 20), true},
      {"over midnight, not yet", at(0, 30), wallat(today, 23, 50), wallat(tomorrow, 0, 20), false},
      {"next day, a minute early", at(14, 30), wallat(today, 14, 31), wallat(tomorrow, 14, 29), false},
      {"next day, its minute", at(14, 30), wallat(today, 14, 31), wallat(tomorrow, 14, 30), true},
      {"a day or more asleep", at(3, 0), wallat(today, 3, 0), wallat(tomorrow, 3, 0), true},
      {"clock set back", at(14, 30), wallat(today, 15, 0), wallat(today, 14, 30), false},
      {"no clock time", Alarm{}, wallat(today, 0, 0), wallat(tomorrow, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cameddue(c.alarm, c.after, c.now), c.due);
  }
}

TEST(AlarmSlots, MinutesUntilTheNextTimeOfDay) {
  EXPECT_EQ(minutesuntil(at(14, 30), wallat(today, 14, 29)), 1);
  EXPECT_EQ(minutesuntil(at(14, 30), wallat(today, 14, 30)), 1440) << "its own minute comes again tomorrow";
  EXPECT_EQ(minutesuntil(at(14, 30), wallat(today, 14, 31)), 1439);
  EXPECT_EQ(minutesuntil(at(0, 0), wallat(today, 23, 59)), 1);
  EXPECT_EQ(minutesuntil(at(23, 59), wallat(today, 0, 0)), 1439);
}

// Central European time, without the time zone files: summer time from the
// last Sunday of March 02:00 to the last Sunday of October 03:00.
class WallClock : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) saved = tz;
    hadtz = tz != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadtz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string saved;
  bool hadtz = false;
};

TEST_F(WallClock, AnAlarmInTheSkippedHourRingsWhenTheClockJumpsPastIt) {
  // 29 March 2026, 00:59 UTC is 01:59 CET; a minute later it is 03:00 CEST.
  const std::time_t before = 1774745940;
  const std::int64_t at159 = wallminute(before), at300 = wallminute(before + 60);
  EXPECT_EQ(at159 % 1440, 1 * 60 + 59);
  EXPECT_EQ(at300 % 1440, 3 * 60);
  EXPECT_TRUE(cameddue(at(2, 30), at159, at300));
  EXPECT_FALSE(cameddue(at(3, 1), at159, at300));
}

TEST_F(WallClock, TheRepeatedHourRingsOnce) {
  // 25 October 2026, 00:59 UTC is 02:59 CEST; a minute later it is 02:00 CET.
  const std::time_t before = 1792889940;
  const std::int64_t first = wallminute(before), again = wallminute(before + 60);
  EXPECT_EQ(first % 1440, 2 * 60 + 59);
  EXPECT_EQ(again % 1440, 2 * 60);
  EXPECT_FALSE(cameddue(at(2, 30), first, again)) << "the clock went back: nothing comes due";
}

}  // namespace
