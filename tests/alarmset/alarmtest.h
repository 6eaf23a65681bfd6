// What the alarm programs' tests share: a scratch folder per test, files
// read and written whole, slots spelt out from the file's layout, and the
// real programs run as child processes with their output in files.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/testfiles.h"

namespace alarmtest {

namespace fs = std::filesystem;

// A file that cannot be opened reads as nothing, so a test can tell "no file".
inline std::optional<std::string> readfile(const fs::path& path) { return testfiles::tryreadfile(path); }
using testfiles::writefile;

// One free slot as a new file has it: FFh, FFh, 58 blanks.
std::string freeslot();
// One set slot: minute, hour, six display bytes, the description from
// offset 8, blanks behind it.
std::string setslot(int minute, int hour, const std::string& display, const std::string& description);
// A file of five free slots.
std::string freshfile();
// A slot's bytes in a file of slots.
std::string slotof(const std::string& file, int slot);

// Everything in a folder, with each entry's kind, link target, mode and
// content, to show that a run created or changed nothing.
std::string snapshot(const fs::path& folder);

// The time zone TZ names for the life of the object, the one before
// afterwards: the summer-time tests read and show local times in it.
class LocalZone {
 public:
  explicit LocalZone(const char* tz);
  ~LocalZone();
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> saved;
};

// "2026-10-25 02:30:20 CEST" as an instant: the local date and time in the
// zone of the name given, so that a time the clock shows twice is either;
// -1 when the clock never shows it so.
std::time_t localmoment(const std::string& text);
// An instant as the local clock shows it, "2026-10-25 02:30:20 CEST".
std::string localtext(std::time_t moment);

struct RunResult {
  int exitcode = -1;  // -1 when it did not end within the limit (it was killed)
  std::string out;
  std::string err;
};

// A program started with its standard output and error in files of the
// scratch folder. env entries "NAME=value" are added to or replace the
// inherited environment.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const fs::path& outpath, const fs::path& errpath,
        const std::vector<std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid > 0; }
  pid_t id() const { return pid; }
  // The exit code, 128 + signal when killed; -1 when it has not ended
  // within ms (it is killed then).
  int wait(int ms = 10000);
  void signal(int sig);
  std::string out() const;
  std::string err() const;
  // True once standard output holds the text (false at the limit).
  bool waitout(const std::string& text, int ms = 10000) const;
  // Clock ticks of processor time (user and system) used so far.
  long cputicks() const;

 private:
  pid_t pid = -1;
  int status = -1;
  fs::path outpath, errpath;
};

// Runs a program to its end (killed after ten seconds) and gives its exit
// code and output.
RunResult run(const std::vector<std::string>& argv, const fs::path& scratch,
              const std::vector<std::string>& env = {});

using testfiles::ScratchFolder;

}  // namespace alarmtest
