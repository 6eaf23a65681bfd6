// The login report written straight from the data file is the report of
// the records a load of the same file builds, byte for byte and with the
// same result, whatever the order of the file and however many blocks it
// takes; and a file that holds a record the load skips is left to the load.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/output.h"
#include "planner/duereport.h"
#include "planner/loadsave.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/fileops.h"
#include "store/recordformat.h"
#include "store/records.h"
#include "tests/support/testfiles.h"

namespace {

// Runs the call with standard output sent to a file; its bytes and result.
std::pair<std::string, int> written(const std::function<int()>& call) {
  int result = 0;
  std::string bytes = testfiles::capturestdout([&] { result = call(); });
  return {std::move(bytes), result};
}

// Today as the report counts from it: 22 December 2026.
void settoday() { std::memcpy(startstamp, "26/12/22 12:00:00", sizeof startstamp); }

// The bytes as the data file of a scratch folder, for the report from
// the file and for the load.
class DataFolder {
 public:
  explicit DataFolder(const std::string& bytes) { EXPECT_TRUE(testfiles::writefile(path, bytes)); }
  std::pair<std::string, int> report() const { return written([&] { return duereportfrom(path); }); }
  StoreReport load() const { return loadfile(path); }

 private:
  const testfiles::ScratchFolder folder{"reportbytes"};
  const std::string path = (folder / "project.dat").string();
};

void expectsamereport(const std::string& file, const std::string& name) {
  SCOPED_TRACE(name);
  settoday();
  const DataFolder data(file);
  const auto streamed = data.report();
  const StoreReport loaded = data.load();
  ASSERT_EQ(loaded.skipped, 0u) << "a fixture of valid records";
  const auto fromrecords = written([] { return duereport(); });
  EXPECT_EQ(streamed.first, fromrecords.first);
  EXPECT_EQ(streamed.second, fromrecords.second);
  clearprojects();
}

const std::string U = "        ";

// A date record: started, ended, curdue, schedstart, origdue, flags.
std::string d(const std::string& started, const std::string& ended, const std::string& curdue,
              const std::string& schedstart, const std::string& origdue, const std::string& rest = "10") {
  return "d" + started + ended + curdue + schedstart + origdue + rest + "\n";
}

struct Fixture {
  const char* name;
  std::string bytes;
};

std::vector<Fixture> fixtures() {
  const std::string longtext(75, 'x');
  return {
      {"no projects", ""},
      {"projects without tasks, and all finished",
       "hEmpty\nhDone\n" + d("26/11/01", "26/12/01", U, U, "26/12/10") + "tFinished\n"},
      {"in date order with every kind of line",
       "hMixed\n" + d(U, U, U, "26/12/23", U) + "tTomorrow start\n" + d("26/12/01", U, "26/12/30", U, U) +
           "tStarted\nwanswer\n" + d(U, U, "27/01/01", "26/12/25", U) + "tBoth lines\n" +
           d(U, U, U, U, "26/12/21") + "tOverdue\n" + d(U, U, "26/12/22", U, "26/12/01") + "tDue today\n"},
      {"out of order, reversed and equal keys",
       "hBackwards\n" + d(U, U, "27/03/01", U, U) + "tthird\n" + d(U, U, "27/02/01", U, U) + "tsecond\n" +
           d(U, U, "27/02/01", U, U) + "tsecond too\n" + d(U, U, "27/01/01", U, U) + "tfirst\n" +
           d(U, U, U, U, U) + "tno date\nhIn order\n" + d(U, U, "27/01/01", U, U) + "tone\n"},
      {"across the century window", "hWindow\n" + d(U, U, "00/01/05", U, U) + "tTwo thousand\n" +
                                        d(U, U, "99/12/20", U, U) + "tNinety-nine\n"},
      {"dates that are no dates, and keys only texts order",
       "hHand edited\n" + d(U, U, "ab/cd/ef", "zz/zz/zz", U) + "tNo dates\n" + d(U, U, U, U, "27/01/05") +
           "tOriginal\n" + d(U, U, " 1/02/03", "27/01/02", U) + "tBlank first\n"},
      {"long texts cut to their fields, a second text replacing the first",
       "h" + std::string(50, 'N') + "\n" + d(U, U, "27/01/01", U, U) + "t" + longtext + "\ntfirst text\ntsecond\n"},
      {"a text longer than a read, its rest a record of its own",
       "hLong\n" + d(U, U, "27/01/01", U, U) + "t" + std::string(178, 'a') + "t" + "tail\n"},
      {"CR LF line ends, columns after 43 and odd flags",
       [] {
         std::string record = d(U, U, "27/01/01", U, U, "19extra");
         record.insert(record.size() - 1, "\r");
         return "hDos\r\n" + record + "tline\r\n";
       }()},
      {"lone CR line ends", "hMac\r" + d(U, U, "26/12/20", U, U).replace(43, 1, "\r") + "tOld system\r"},
      {"a NUL in a text", "hNul\n" + d(U, U, "27/01/01", U, U) + std::string("tab\0cd\n", 7)},
      {"a task without a text", "hBare\n" + d(U, U, "26/12/22", U, U)},
      {"control characters in texts, before and past the 64th character",
       "hControl\n" + d(U, U, "27/01/01", U, U) + "t" + std::string(70, 'b') + "\x1b[2J\n" +
           d(U, U, "27/01/02", U, U) + "ttab\there\x7f\n" + d(U, U, "27/01/03", U, U) + "tfine\nwbell\a\n"},
      {"the last record without a line end", "hEnd\n" + d(U, U, "27/01/01", U, U) + "tno line end"},
      {"lines of 178 characters before CR LF and before LF",
       "hWide\n" + d(U, U, "27/01/01", U, U) + "t" + std::string(177, 'c') + "\r\n" + d(U, U, "27/01/02", U, U) +
           "t" + std::string(177, 'e') + "\n"},
  };
}

TEST(ReportFromBytes, SameBytesAndResultAsTheReportOfTheLoadedRecords) {
  for (const Fixture& f : fixtures()) expectsamereport(f.bytes, f.name);
}

// Many projects, each in date order, reversed or shuffled.
TEST(ReportFromBytes, AnyOrderOfTasksReportsAsTheLoadOrdersThem) {
  std::mt19937 rng(2026);
  const char* const dates[] = {"26/12/20", "26/12/22", "26/12/25", "27/01/10", "99/01/01", "ab/cd/ef"};
  for (int round = 0; round < 20; ++round) {
    std::string file;
    for (int p = 0; p < 5; ++p) {
      std::vector<std::string> tasks;
      for (int t = 0; t < 30; ++t) {
        const auto pick = [&] { return rng() % 3 == 0 ? U : dates[rng() % 6]; };
        tasks.push_back(d(rng() % 4 == 0 ? pick() : U, rng() % 5 == 0 ? pick() : U, pick(), pick(), pick()) +
                        "ttask " + std::to_string(t) + "\n");
      }
      if (p % 3 == 1) std::reverse(tasks.begin(), tasks.end());
      if (p % 3 == 2) std::shuffle(tasks.begin(), tasks.end(), rng);
      file += "hProject " + std::to_string(p) + "\n";
      for (const std::string& task : tasks) file += task;
    }
    expectsamereport(file, "round " + std::to_string(round));
  }
}

// Every kind of record the load skips: nothing is written, -1, and the
// load still has the messages to show.
TEST(ReportFromBytes, RecordsTheLoadSkipsLeaveTheReportToTheLoad) {
  const std::string task = d(U, U, "26/12/20", U, U) + "tOverdue\n";
  const std::string cases[] = {
      task,                                            // a date record before the first project
      "tText\nhP\n" + task,                            // a task text before the first project
      "wWait\nhP\n" + task,                            // a wait text before the first project
      "hP\ntText\n" + task,                            // a task text before the project's first date record
      "hP\n" + task + "hQ\nwWait\n",                   // a wait text before the project's first date record
      "hP\n" + task + "d" + std::string(41, ' ') + "\n",  // a date record of 42 characters
      "hP\n" + task + "\n",                            // an empty line
      "hP\n" + task + "Hcapital\n",                    // another first character
      "hP\n" + task + "t" + std::string(178, 'a') + "x\n",  // a long text whose rest is no record
  };
  settoday();
  for (const std::string& file : cases) {
    SCOPED_TRACE(file);
    const DataFolder data(file);
    const auto streamed = data.report();
    EXPECT_EQ(streamed.second, -1);
    EXPECT_EQ(streamed.first, "");
    EXPECT_GT(data.load().skipped, 0u);
    clearprojects();
  }
}

// A data file of many projects, a few megabytes, each project's tasks in
// order.
std::string largefile() {
  std::string file;
  const char* const dates[] = {"26/12/20", "26/12/22", "26/12/25", "27/01/10"};
  for (int p = 0; file.size() < (std::size_t(2) << 20) + 12345; ++p) {
    file += "hProject " + std::to_string(p) + "\n";
    for (int t = 0; t < 4; ++t) file += d(U, U, dates[t], U, U) + "ttask " + std::to_string(t) + "\n";
  }
  return file;
}

// Records across the ends of the blocks the file is read in, a CR LF cut
// by one among them.
TEST(ReportFromBytes, AFileOfManyBlocksReportsAsItsLoad) {
  std::string file = largefile();
  expectsamereport(file, "line ends LF");
  for (std::size_t at = file.find('\n'); at != std::string::npos; at = file.find('\n', at + 2)) file.insert(at, "\r");
  expectsamereport(file, "line ends CR LF");
}

// The file calls of the report's read of the data file: its open fails as
// for a file gone, or its reads fail after the first block.
struct FailingRead {
  static inline bool gone = false;
  static inline int reads = 0;
  static int open(const char* path, int flags, mode_t mode) {
    if (gone) {
      errno = ENOENT;
      return -1;
    }
    return systemfileops.open(path, flags, mode);
  }
  static ssize_t read(int file, void* buffer, size_t count) {
    if (++reads > 1) {
      errno = EIO;
      return -1;
    }
    return systemfileops.read(file, buffer, count);
  }
};

// A file that cannot be opened, or whose read fails midway, after part of
// its report was made: nothing is written, and the report is left to the
// load, which says why; it is never taken for whole.
TEST(ReportFromBytes, AFileThatCannotBeReadWholeIsLeftToTheLoad) {
  settoday();
  const DataFolder data(largefile());
  for (const bool gone : {true, false}) {
    SCOPED_TRACE(gone ? "gone" : "a read failing");
    FailingRead::gone = gone;
    FailingRead::reads = 0;
    fileops.open = FailingRead::open;
    fileops.read = FailingRead::read;
    const auto report = data.report();
    fileops = systemfileops;
    EXPECT_EQ(report.second, -1);
    EXPECT_EQ(report.first, "");
  }
}

}  // namespace
