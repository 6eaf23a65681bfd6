// The clock texts, run under faketime: the arguments are the stamp and the
// long date expected at the faked time.
#include "calendar/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calendar/dateparse.h"
#include "calendar/daynum.h"

namespace {

// Both stay empty until main fills them, so the tests need this program's own main.
std::string expectedstamp;
std::string expectedlongdate;

TEST(Clock, TimestampWritesTwoDigitsEach) {
  char text[18];
  timestamp(text);
  EXPECT_STREQ(text, expectedstamp.c_str());
  // Neither text is cut to its date first: daysuntil is given whole stamps.
  EXPECT_EQ(daysuntil(text, expectedstamp.c_str()), 0);
}

TEST(Clock, LongDateWritesTheFullYear) {
  char text[13];
  longdate(text);
  EXPECT_STREQ(text, expectedlongdate.c_str());
}

TEST(Clock, ParserTakesTodayFromTheClockOnFirstUse) {
  // The flag lasts for the whole process, so no test that parses a date may run before this one.
  ASSERT_FALSE(todaytextset);
  char field[DATEENTRYSIZE] = "Today";
  EXPECT_EQ(parsedate(field, 'b'), 0);
  EXPECT_EQ(std::string(field), expectedstamp.substr(0, 8));
  EXPECT_TRUE(todaytextset);
  EXPECT_EQ(std::string(todaytext), expectedstamp.substr(0, 8));
  char tomorrow[DATEENTRYSIZE] = "tomorrow";
  EXPECT_EQ(parsedate(tomorrow, 'f'), 2);
  // With a faked 26/12/22 the field holds 26/12/23, one day on.
  EXPECT_EQ(daysuntil(tomorrow, expectedstamp.c_str()), 1);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already taken its own flags out of argv, leaving the program name and two
  // texts.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STAMP LONGDATE\n", argv[0]);
    return 2;
  }
  expectedstamp = argv[1];
  expectedlongdate = argv[2];
  return RUN_ALL_TESTS();
}
