// The alarm setter as a user runs it: the real program on real files, with
// every expected byte written out from the file's layout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exitcode = -1;
  std::string out;
  std::string err;
};

std::optional<std::string> readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writefile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One free slot as a new file has it: FFh, FFh, 58 blanks.
std::string freeslot() {
  std::string s(60, ' ');
  s[0] = s[1] = '\xFF';
  return s;
}

// One set slot: minute, hour, six display bytes, the description from
// offset 8, blanks behind it.
std::string setslot(int minute, int hour, const std::string& display, const std::string& description) {
  std::string s(60, ' ');
  s[0] = static_cast<char>(minute);
  s[1] = static_cast<char>(hour);
  s.replace(2, 6, display);
  s.replace(8, description.size(), description);
  return s;
}

std::string freshfile() { return freeslot() + freeslot() + freeslot() + freeslot() + freeslot(); }

// A slot's bytes in a file of slots.
std::string slotof(const std::string& file, int slot) { return file.substr(static_cast<std::size_t>(slot) * 60, 60); }

class AlarmsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "alarmset-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    alarms = dir / "alarms.dat";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir, ignored);
  }

  // Runs alarmset with these arguments (argument 0 is the program's path).
  RunResult run(const std::vector<std::string>& args) {
    fs::path outpath = dir / "stdout.txt", errpath = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    std::string program = ALARMSET_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult result;
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (WIFEXITED(status)) result.exitcode = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readfile(outpath).value_or("");
    result.err = readfile(errpath).value_or("");
    return result;
  }

  RunResult add(const std::string& time, const std::string& meridiem, std::vector<std::string> words) {
    std::vector<std::string> args{alarms.string(), time, meridiem};
    args.insert(args.end(), words.begin(), words.end());
    return run(args);
  }

  // A run that changed the file as it should and printed nothing.
  static void expectsilentsuccess(const RunResult& r) {
    EXPECT_EQ(r.exitcode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }

  fs::path dir;
  fs::path alarms;
};

TEST_F(AlarmsetTest, FirstCallCreatesFiveSlotsWithTheAlarmInSlotZero) {
  expectsilentsuccess(add("2:30", "p", {"call", "home"}));
  std::string expected = setslot(30, 14, "0230PM", "call home  ") + freeslot() + freeslot() + freeslot() + freeslot();
  ASSERT_EQ(expected.size(), 300u);
  EXPECT_EQ(readfile(alarms), expected);
}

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
  RunResult r = add("9:00", "a", {"extra"});
  EXPECT_EQ(r.exitcode, 1);
  EXPECT_EQ(r.out, "*** ERROR *** 5 alarms already set\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readfile(alarms), full);
}

TEST_F(AlarmsetTest, FreeSlotKeepsTheOlderDescriptionBehindTheNewOne) {
  // Slot 1 was freed by the alarm reader (byte 0 FFh) but keeps its text.
  std::string older = setslot(30, 14, "0230PM", "call home  ");
  std::string reused = setslot(0xFF, 16, "0445PM", "a much longer old description  ");
  std::string file = older + reused + freeslot() + freeslot() + freeslot();
  writefile(alarms, file);
  expectsilentsuccess(add("8:15", "a", {"gym"}));
  std::string expected = older + setslot(15, 8, "0815AM", "gym  h longer old description  ") + freeslot() +
                         freeslot() + freeslot();
  EXPECT_EQ(readfile(alarms), expected);
}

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

TEST_F(AlarmsetTest, BytesBehindTheFirst300AreKept) {
  std::string tail = "trailing bytes\n\x01\x02\xFF";
  writefile(alarms, freshfile() + tail);
  expectsilentsuccess(add("10:00", "p", {"meeting"}));
  std::string expected =
      setslot(0, 22, "1000PM", "meeting  ") + freeslot() + freeslot() + freeslot() + freeslot() + tail;
  EXPECT_EQ(readfile(alarms), expected);
}

TEST_F(AlarmsetTest, ShortFileIsAReadErrorAndStaysUnchanged) {
  for (std::size_t size : {0u, 1u, 60u, 299u}) {
    SCOPED_TRACE(size);
    std::string shortfile = freshfile().substr(0, size);
    writefile(alarms, shortfile);
    RunResult r = add("2:30", "p", {"call"});
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("*** ERROR *** Error reading data file: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n"));
    EXPECT_EQ(readfile(alarms), shortfile);
  }
}

TEST_F(AlarmsetTest, BadTimesTouchNoFile) {
  const std::string existing = setslot(30, 14, "0230PM", "call home  ") + freeslot() + freeslot() +
                               freeslot() + freeslot();
  for (const char* time : {"2", "2:", "a:b", "123:45", "2:345", "-1:30", ":30", "2:30x", " 2:30", "2.30", ""}) {
    SCOPED_TRACE(time);
    fs::remove(alarms);
    RunResult missing = add(time, "p", {"call"});
    EXPECT_EQ(missing.exitcode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("*** ERROR *** ")) << missing.err;
    EXPECT_NE(missing.err.find(std::string("\"") + time + "\""), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(alarms));

    writefile(alarms, existing);
    RunResult present = add(time, "p", {"call"});
    EXPECT_EQ(present.exitcode, 1);
    EXPECT_EQ(present.err, missing.err);
    EXPECT_EQ(readfile(alarms), existing);
  }
}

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
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(AlarmsetTest, ProtectedFilesAreNeitherChangedNorTruncated) {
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
      // Writable, not readable: it does not count as existing, yet a new
      // file must not replace it.
      {fs::perms::owner_write, "*** ERROR *** Unable to create data file: File exists\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    fs::remove(alarms);
    writefile(alarms, existing);
    fs::permissions(alarms, c.mode);
    RunResult r = add("7:05", "a", {"dentist"});
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.err, c.message);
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
  for (std::size_t i = 0; i < eighty.size(); i += 10) eighty[i] = static_cast<char>('0' + i / 10);
  expectsilentsuccess(add("11:59", "p", {eighty}));
  std::string after = *readfile(alarms);
  ASSERT_EQ(after.size(), 300u);
  EXPECT_EQ(after.substr(0, 120), before.substr(0, 120));
  EXPECT_EQ(after.substr(180), before.substr(180));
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

}  // namespace
