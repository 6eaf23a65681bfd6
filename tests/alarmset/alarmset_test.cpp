// The alarm setter as a user runs it: the real program on real files, with
// every expected byte written out from the file's layout.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/alarmset/alarmtest.h"

namespace {

using namespace alarmtest;

// Fixture that runs the built program as a child process on an alarm file in a folder of its own.
// The framework makes a new object for each test, so no alarm file carries over from one test to
// the next; a test that loops over cases has to clear or rewrite the file itself.
class AlarmsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running. That matters because an empty path
    // would turn alarms into the relative name "alarms.dat", and the tests would write and remove
    // files in whatever folder they were started from.
    ASSERT_FALSE(scratch.path().empty());
    dir = scratch.path();
    // Only the name is made here. A test begins with no alarm file, and one that needs an existing
    // file writes it first.
    alarms = dir / "alarms.dat";
  }

  // Runs alarmset with these arguments (argument 0 is the program's path).
  RunResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{ALARMSET_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return alarmtest::run(argv, dir);
  }

  // Each word becomes an argument of its own, as a shell would split an unquoted description:
  // {"call", "home"} gives the program five arguments, and it is the program that joins the last
  // two. A description with blanks inside one argument has to be passed as a single element.
  RunResult add(const std::string& time, const std::string& meridiem, std::vector<std::string> words) {
    std::vector<std::string> args{alarms.string(), time, meridiem};
    args.insert(args.end(), words.begin(), words.end());
    return run(args);
  }

  // A run that changed the file as it should and printed nothing.
  static void expectsilentsuccess(const RunResult& r) {
    // Non-fatal checks, so that a failed run shows its exit code and both of its outputs together.
    EXPECT_EQ(r.exitcode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }

  ScratchFolder scratch;
  fs::path dir;
  fs::path alarms;
};

// Pins the layout the other tests build on: five slots of 60 bytes, 300 in all. A slot holds the
// minute, the hour on the 24-hour clock, six characters of display time, and the description from
// offset 8. Each word is followed by a blank and one more blank closes the text, hence the two
// blanks after "home".
TEST_F(AlarmsetTest, FirstCallCreatesFiveSlotsWithTheAlarmInSlotZero) {
  expectsilentsuccess(add("2:30", "p", {"call", "home"}));
  std::string expected = setslot(30, 14, "0230PM", "call home  ") + freeslot() + freeslot() + freeslot() + freeslot();
  // Checks the expectation itself: if the helpers built slots of another size, the comparison
  // below would say little about the program.
  ASSERT_EQ(expected.size(), 300u);
  EXPECT_EQ(readfile(alarms), expected);
}

// The second run has to find slot 0 taken by its first byte (30, not FFh) and move on to slot 1.
// The capital "A" also shows that the letter's case does not matter.
TEST_F(AlarmsetTest, SecondCallFillsSlotOneAndKeepsSlotZero) {
  expectsilentsuccess(add("2:30", "p", {"call", "home"}));
  expectsilentsuccess(add("7:05", "A", {"dentist"}));
  std::string expected = setslot(30, 14, "0230PM", "call home  ") + setslot(5, 7, "0705AM", "dentist  ") +
                         freeslot() + freeslot() + freeslot();
  EXPECT_EQ(readfile(alarms), expected);
}

TEST_F(AlarmsetTest, FiveTakenSlotsLeaveTheFileUnchanged) {
  // Byte 0 alone decides: slot 4 has FFh as its hour but is taken.
  std::string full = setslot(1, 1, "0101AM", "one  ") + setslot(2, 2, "0202AM", "two  ") +
                     setslot(3, 15, "0303PM", "three  ") + setslot(0, 0, "1200AM", "four  ") +
                     setslot(59, 0xFF, "0000AM", "five  ");
  writefile(alarms, full);
  // The time and the description are valid, so the full file is the only ground for refusal. This
  // message is expected on standard output, unlike the other error messages, which go to standard
  // error.
  RunResult r = add("9:00", "a", {"extra"});
  EXPECT_EQ(r.exitcode, 1);
  EXPECT_EQ(r.out, "*** ERROR *** 5 alarms already set\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readfile(alarms), full);
}

TEST_F(AlarmsetTest, FreeSlotKeepsTheOlderDescriptionBehindTheNewOne) {
  // Slot 1 was freed by the alarm reader (byte 0 FFh) but keeps its text.
  std::string older = setslot(30, 14, "0230PM", "call home  ");
  // Only byte 0 marks the slot as free; the hour, display time and text of the old alarm are still
  // there.
  std::string reused = setslot(0xFF, 16, "0445PM", "a much longer old description  ");
  std::string file = older + reused + freeslot() + freeslot() + freeslot();
  writefile(alarms, file);
  expectsilentsuccess(add("8:15", "a", {"gym"}));
  // The new text "gym" with its two blanks is five bytes and covers "a muc" of the old text, so
  // the rest, starting at the "h" of "much", stays. The program writes only the bytes it has and
  // does not clear the slot first.
  std::string expected = older + setslot(15, 8, "0815AM", "gym  h longer old description  ") + freeslot() +
                         freeslot() + freeslot();
  EXPECT_EQ(readfile(alarms), expected);
}

// The description needs at least one word, so the smallest complete call has four arguments; the
// calls here have none to three. The usage line goes to standard output, and the alarm file must
// not be created on the way.
TEST_F(AlarmsetTest, FewerThanFourArgumentsPrintTheUsageLine) {
  const std::string usage =
      std::string("Correct form:  ") + ALARMSET_PROGRAM + " filename hh:mm {a|p} description\n";
  const std::vector<std::vector<std::string>> calls = {
      {}, {alarms.string()}, {alarms.string(), "2:30"}, {alarms.string(), "2:30", "p"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args.size());
    RunResult r = run(args);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(alarms));
  }
}

// A file may be longer than its five slots. The program has to update it in place or carry the
// rest over; writing back just 300 bytes would lose the tail. The tail includes a FFh byte, which
// must not be taken for a free slot.
TEST_F(AlarmsetTest, BytesBehindTheFirst300AreKept) {
  std::string tail = "trailing bytes\n\x01\x02\xFF";
  writefile(alarms, freshfile() + tail);
  expectsilentsuccess(add("10:00", "p", {"meeting"}));
  std::string expected =
      setslot(0, 22, "1000PM", "meeting  ") + freeslot() + freeslot() + freeslot() + freeslot() + tail;
  EXPECT_EQ(readfile(alarms), expected);
}

TEST_F(AlarmsetTest, ShortFileIsAReadErrorAndStaysUnchanged) {
  // From an empty file to one byte short of complete. Size 0 matters most: an existing empty file
  // is an error and is not filled in as if it were new.
  for (std::size_t size : {0u, 1u, 60u, 299u}) {
    SCOPED_TRACE(size);
    std::string shortfile = freshfile().substr(0, size);
    writefile(alarms, shortfile);
    RunResult r = add("2:30", "p", {"call"});
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "");
    // Only the fixed beginning and the line end are compared; the reason in between is left open.
    EXPECT_TRUE(r.err.starts_with("*** ERROR *** Error reading data file: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n"));
    EXPECT_EQ(readfile(alarms), shortfile);
  }
}

// Each text breaks the form of one or two digits, a colon, and one or two digits again. It is
// tried once with no file and once with a valid one, to show that the time is refused before the
// file is created or changed.
TEST_F(AlarmsetTest, BadTimesTouchNoFile) {
  const std::string existing = setslot(30, 14, "0230PM", "call home  ") + freeslot() + freeslot() +
                               freeslot() + freeslot();
  for (const char* time : {"2", "2:", "a:b", "123:45", "2:345", "-1:30", ":30", "2:30x", " 2:30", "2.30", ""}) {
    SCOPED_TRACE(time);
    // The second half of the previous round left a file here.
    fs::remove(alarms);
    RunResult missing = add(time, "p", {"call"});
    EXPECT_EQ(missing.exitcode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("*** ERROR *** ")) << missing.err;
    // The message must quote the time exactly as typed; for the empty text that means a pair of
    // quotation marks with nothing between them.
    EXPECT_NE(missing.err.find(std::string("\"") + time + "\""), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(alarms));

    writefile(alarms, existing);
    RunResult present = add(time, "p", {"call"});
    EXPECT_EQ(present.exitcode, 1);
    // The same message in both runs: what is on disk has no influence on how a bad time is
    // reported.
    EXPECT_EQ(present.err, missing.err);
    EXPECT_EQ(readfile(alarms), existing);
  }
}

// The two paths fail at different steps, so the messages differ: a file in a missing folder cannot
// be created, while a folder exists and cannot be opened as a data file.
TEST_F(AlarmsetTest, PathsThatCannotBeWrittenReportTheSystemText) {
  struct Case {
    fs::path path;
    std::string message;
  };
  fs::create_directory(dir / "folder");
  const Case cases[] = {
      {dir / "missing" / "alarms.dat", "*** ERROR *** Unable to create data file: No such file or directory\n"},
      {dir / "folder", "*** ERROR *** Unable to open data file: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    RunResult r = run({c.path.string(), "2:30", "p", "call"});
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
  // The program must not create the missing parent folder to make the path work.
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(AlarmsetTest, ProtectedFilesAreNeitherChangedNorTruncated) {
  // Root may read and write whatever the mode bits say, so the refusals expected below would not
  // happen.
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  const std::string existing = setslot(30, 14, "0230PM", "call home  ") + freeslot() + freeslot() +
                               freeslot() + freeslot();
  struct Case {
    fs::perms mode;
    std::string message;
  };
  const Case cases[] = {
      // Readable, not writable: the update mode cannot open it.
      {fs::perms::owner_read, "*** ERROR *** Unable to open data file: Permission denied\n"},
      // Writable, not readable: a new file must not replace it, and the
      // message says why it cannot be used.
      {fs::perms::owner_write, "*** ERROR *** Unable to open data file: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    fs::remove(alarms);
    writefile(alarms, existing);
    fs::permissions(alarms, c.mode);
    RunResult r = add("7:05", "a", {"dentist"});
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.err, c.message);
    // The write-only case would otherwise be unreadable to the test as well, and the comparison
    // below could not be made.
    fs::permissions(alarms, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readfile(alarms), existing);
  }
}

TEST_F(AlarmsetTest, LongDescriptionIsCutAtTheEndOfItsSlot) {
  // Slots 0 and 1 taken, slot 2 free; slots 3 and 4 hold marks that must
  // survive.
  std::string before = setslot(1, 1, "0101AM", "first  ") + setslot(2, 2, "0202AM", "second  ") + freeslot() +
                       std::string(60, '\x33') + std::string(60, '\x44');
  writefile(alarms, before);
  std::string eighty(80, 'x');
  // Puts the digits 0 to 7 at every tenth place, so that a text cut or shifted at the wrong place
  // shows in the comparison; a run of equal letters would hide a shift.
  for (std::size_t i = 0; i < eighty.size(); i += 10) eighty[i] = static_cast<char>('0' + i / 10);
  expectsilentsuccess(add("11:59", "p", {eighty}));
  std::string after = *readfile(alarms);
  ASSERT_EQ(after.size(), 300u);
  // Slot 2 covers bytes 120 to 179. The bytes on both sides of it must be unchanged, above all
  // byte 180, the first one an overlong text would run into.
  EXPECT_EQ(after.substr(0, 120), before.substr(0, 120));
  EXPECT_EQ(after.substr(180), before.substr(180));
  // 3Bh is minute 59 and 17h is hour 23. These two bytes and the six of the display time leave 60
  // - 8 = 52 for the text, so it is cut there and has no closing blanks.
  EXPECT_EQ(slotof(after, 2), std::string("\x3B\x17") + "1159PM" + eighty.substr(0, 52));
}

TEST_F(AlarmsetTest, DescriptionThatJustFitsEndsWithItsBlankAtOffset59) {
  // 50 letters and their blank are 51 bytes; the closing blank lands on 59.
  std::string word(50, 'w');
  writefile(alarms, std::string(60, '\x11') + freeslot() + freeslot() + freeslot() + freeslot());
  expectsilentsuccess(add("1:02", "a", {word}));
  std::string after = *readfile(alarms);
  EXPECT_EQ(slotof(after, 1), setslot(2, 1, "0102AM", word + "  "));
  EXPECT_EQ(slotof(after, 0), std::string(60, '\x11'));
}

// Hour 12 counts as 0 before the meridiem is applied, then p adds 12: 12 a gives 0, 12 p gives 12,
// 9 p gives 21. The display text keeps the hour as typed, padded to two digits, so "0:00" p is
// stored as hour 12 but shown as 0000PM.
TEST_F(AlarmsetTest, HourByteFollowsTheTwentyFourHourClock) {
  struct Case {
    const char* time;
    const char* meridiem;
    int hour;
    int minute;
    const char* display;
  };
  const Case cases[] = {
      {"12:00", "a", 0, 0, "1200AM"},    // midnight
      {"12:15", "p", 12, 15, "1215PM"},  // noon stays 12
      {"12:15", "P", 12, 15, "1215PM"},
      {"11:59", "pm", 23, 59, "1159PM"},  // only the first letter counts
      {"1:02", "am", 1, 2, "0102AM"},
      {"3:4", "x", 3, 4, "0304AM"},  // anything but p is before noon
      {"0:00", "p", 12, 0, "0000PM"},
      {"09:07", "Pizza", 21, 7, "0907PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.time) + " " + c.meridiem);
    fs::remove(alarms);
    expectsilentsuccess(add(c.time, c.meridiem, {"wake", "up"}));
    std::string expected =
        setslot(c.minute, c.hour, c.display, "wake up  ") + freeslot() + freeslot() + freeslot() + freeslot();
    EXPECT_EQ(readfile(alarms), expected);
  }
}

// A socket file at the path, as a program listening there leaves it.
void makesocket(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // It is bind that creates the file. Closing the descriptor does not remove it, so a socket file
  // with no listener stays at the path.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(fd);
}

// Two kinds of refusal: times of the right form but out of range, and paths that lead to something
// other than a regular file. Each case compares a snapshot of the whole folder before and after,
// so a stray new file counts as a failure just as a changed one does.
TEST_F(AlarmsetTest, RefusalsCreateAndChangeNoFile) {
  const std::string existing = setslot(30, 14, "0230PM", "call home  ") + freeslot() + freeslot() +
                               freeslot() + freeslot();
  const std::string path = alarms.string();
  const std::string range = "the hour goes from 0 to 12, the minute from 0 to 59\n";
  struct Case {
    const char* name;
    std::function<void()> prepare;  // what is at the path
    const char* time;
    std::string message;  // the whole of standard error
  };
  const Case cases[] = {
      {"afternoon hour typed on the 24-hour clock", [] {}, "14:30",
       "*** ERROR *** Invalid time \"14:30\": " + range},
      {"hour and minute out of range", [] {}, "25:99", "*** ERROR *** Invalid time \"25:99\": " + range},
      {"hour 13", [&] { writefile(alarms, existing); }, "13:00",
       "*** ERROR *** Invalid time \"13:00\": " + range},
      {"minute 60", [&] { writefile(alarms, existing); }, "12:60",
       "*** ERROR *** Invalid time \"12:60\": " + range},
      {"two-digit maximum", [&] { writefile(alarms, existing); }, "99:99",
       "*** ERROR *** Invalid time \"99:99\": " + range},
      {"named pipe, never waited on", [&] { mkfifo(alarms.c_str(), 0600); }, "2:30",
       "*** ERROR *** Unable to open data file: " + path + " is a named pipe, not a regular file\n"},
      {"link to a named pipe", [&] {
         mkfifo((dir / "pipe").c_str(), 0600);
         // A relative link target is resolved from the link's own folder, so this leads to the
         // pipe made in the line above.
         fs::create_symlink("pipe", alarms);
       },
       "2:30", "*** ERROR *** Unable to open data file: " + path + " is a named pipe, not a regular file\n"},
      {"link to a device", [&] { fs::create_symlink("/dev/null", alarms); }, "2:30",
       "*** ERROR *** Unable to open data file: " + path + " is a character device, not a regular file\n"},
      {"socket", [&] { makesocket(alarms); }, "2:30",
       "*** ERROR *** Unable to open data file: " + path + " is a socket, not a regular file\n"},
      {"dangling link", [&] { fs::create_symlink("gone.dat", alarms); }, "2:30",
       "*** ERROR *** Unable to create data file: " + path +
           " is a symbolic link to gone.dat, which does not exist\n"},
      {"link into a missing folder", [&] { fs::create_symlink(dir / "nofolder" / "a.dat", alarms); }, "2:30",
       "*** ERROR *** Unable to create data file: " + path + " is a symbolic link to " +
           (dir / "nofolder" / "a.dat").string() + ", which does not exist\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder between cases, since the pipes, sockets and links of one case would make
    // the next one's setup fail. The path stays the same, so alarms and the messages built from it
    // remain valid.
    fs::remove_all(dir);
    fs::create_directory(dir);
    c.prepare();
    const std::string before = snapshot(dir);
    RunResult r = add(c.time, "p", {"call", "home"});
    EXPECT_EQ(r.exitcode, 1) << "-1 means it hung";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(snapshot(dir), before);
  }
}

// Runs as root too: O_EXCL alone would not stop root from writing through
// a planted link, and permissions are no test for root.
TEST_F(AlarmsetTest, DanglingLinkNeverGetsAFileAtItsTarget) {
  const fs::path target = dir / "target.dat";
  fs::create_symlink(target, alarms);
  RunResult r = add("2:30", "p", {"call"});
  EXPECT_EQ(r.exitcode, 1);
  EXPECT_NE(r.err.find("which does not exist"), std::string::npos) << r.err;
  // The link text alone does not make the target exist; only a program that creates through the
  // link would.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(alarms));
  EXPECT_EQ(fs::read_symlink(alarms), target);
}

// The alarm must reach the file behind the link. A program that wrote a new file and renamed it
// over the given path would replace the link and leave real.dat without the alarm.
TEST_F(AlarmsetTest, LinkToAnAlarmFileIsUpdatedAndStaysALink) {
  const fs::path target = dir / "real.dat";
  writefile(target, freshfile());
  fs::create_symlink("real.dat", alarms);
  expectsilentsuccess(add("7:05", "a", {"dentist"}));
  EXPECT_TRUE(fs::is_symlink(alarms));
  EXPECT_EQ(readfile(target), setslot(5, 7, "0705AM", "dentist  ") + freeslot() + freeslot() + freeslot() + freeslot());
}

TEST_F(AlarmsetTest, NewFileHasTheUsualModeAndNoTemporaryFileIsLeft) {
  // The mask can only be read by setting it, so it is put back at once, before the program starts
  // and inherits it.
  const mode_t mask = umask(0);
  umask(mask);
  expectsilentsuccess(add("2:30", "p", {"call", "home"}));
  struct stat info;
  ASSERT_EQ(stat(alarms.c_str(), &info), 0);
  // With a mask of 022 this is 0644. A file made by mkstemp has mode 0600 and would fail here
  // unless its mode was widened.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"alarms.dat"});
}

// Starts every run before waiting for any, so that they overlap.
std::vector<RunResult> runtogether(const std::vector<std::vector<std::string>>& argvs, const fs::path& dir) {
  std::vector<std::unique_ptr<Child>> children;
  for (std::size_t i = 0; i < argvs.size(); ++i)
    children.push_back(std::make_unique<Child>(argvs[i], dir / ("out" + std::to_string(i)),
                                               dir / ("err" + std::to_string(i))));
  std::vector<RunResult> results;
  // The items of a braced list are evaluated from left to right, so each child has been waited for
  // before its output is read.
  for (auto& child : children) results.push_back({child->wait(), child->out(), child->err()});
  return results;
}

TEST_F(AlarmsetTest, TwentyRunsAtOnceOnFourFreeSlotsLoseNoAlarm) {
  // Slot 2 is taken; the other four are free.
  const std::string start = freeslot() + freeslot() + setslot(0, 9, "0900AM", "taken  ") + freeslot() + freeslot();
  // Whether the runs collide depends on scheduling, so one round could pass by luck.
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    writefile(alarms, start);
    std::vector<std::vector<std::string>> argvs;
    for (int i = 0; i < 20; ++i)
      argvs.push_back({ALARMSET_PROGRAM, alarms.string(), "1:" + std::to_string(10 + i), "p", "run" + std::to_string(i)});
    const std::vector<RunResult> results = runtogether(argvs, dir);

    std::set<std::string> written;
    int full = 0;
    for (int i = 0; i < 20; ++i) {
      if (results[i].exitcode == 0) {
        written.insert("run" + std::to_string(i));
      } else {
        EXPECT_EQ(results[i].exitcode, 1);
        EXPECT_EQ(results[i].out, "*** ERROR *** 5 alarms already set\n\n");
        ++full;
      }
    }
    // Four free slots allow exactly four successes. If two runs took the same slot, more than four
    // could report success, or one of the reported alarms would be missing from the file.
    ASSERT_EQ(written.size(), 4u) << "runs that said they wrote their alarm";
    EXPECT_EQ(full, 16);
    // A missing file becomes an empty text and fails the size check below.
    const std::string after = readfile(alarms).value_or("");
    ASSERT_EQ(after.size(), 300u);
    EXPECT_EQ(slotof(after, 2), slotof(start, 2));
    std::set<std::string> found;
    for (int slot : {0, 1, 3, 4}) {
      const std::string s = slotof(after, slot);
      ASSERT_NE(s[0], '\xFF') << "slot " << slot << " stayed free";
      // Takes the first word of the description: for "run7" the text starts at 8 and the blank
      // stands at 12, which gives 4 characters.
      found.insert(s.substr(8, s.find(' ', 8) - 8));
    }
    // The words in the file must be those of the runs that reported success. Which runs win, and
    // in which slots, is left open.
    EXPECT_EQ(found, written);
    if (HasFailure()) break;
  }
}

// Both runs may find no file and set out to create it. The one that comes second has to add its
// alarm to the file the first one made, not put a fresh file with only its own alarm in its place.
TEST_F(AlarmsetTest, TwoFirstRunsAtOnceMakeOneFileWithBothAlarms) {
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    fs::remove(alarms);
    const std::vector<RunResult> results = runtogether(
        {{ALARMSET_PROGRAM, alarms.string(), "2:30", "p", "first"}, {ALARMSET_PROGRAM, alarms.string(), "7:05", "a", "second"}},
        dir);
    for (const auto& r : results) expectsilentsuccess(r);
    const std::string after = readfile(alarms).value_or("");
    ASSERT_EQ(after.size(), 300u);
    const std::string first = setslot(30, 14, "0230PM", "first  "), second = setslot(5, 7, "0705AM", "second  ");
    const std::string tail = freeslot() + freeslot() + freeslot();
    // Either run may come first, so both orders of slots 0 and 1 are accepted.
    EXPECT_TRUE(after == first + second + tail || after == second + first + tail);
    if (HasFailure()) break;
  }
  // Leaves out the out and err files that runtogether puts in the same folder; apart from those,
  // only the alarm file may remain after all the rounds.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (!entry.path().filename().string().starts_with("out") && !entry.path().filename().string().starts_with("err"))
      names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"alarms.dat"}) << "temporary files left behind";
}

}  // namespace
