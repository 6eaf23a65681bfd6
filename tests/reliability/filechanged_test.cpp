// project.dat changed under a running planner by another program: cut to
// nothing or inside a record, rewritten in place shorter or longer,
// replaced by a rename or deleted, while "-f" waits for its key, while the
// main menu is shown and while a task form is open. Each time the planner
// goes on to its main menu, answers keys, and a save after a change of its
// own ends the program and loses no task it held: what it loaded is in
// project.dat or a project.sav, less only the tasks a whole file saved
// elsewhere left out (which a merge drops), and the tasks that file added
// are in project.dat, a project.sav or project.bak.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using plannerdriver::addproject;
using plannerdriver::atmainmenu;
using plannerdriver::startplanner;
using testfiles::readfile;
using testfiles::tryreadfile;
using testfiles::writefile;

// A task as the data file holds it: its date record and its text record.
std::string taskrecord(const std::string& dates, const std::string& text) {
  return "d" + dates + "\nt" + text + "\nw\n";
}

const std::string nodates = std::string(40, ' ') + "00";

// Alpha's first task is overdue on the fixed day, so that "-f" waits for a
// key. Beta's undated tasks make the file span a few memory pages, so that
// a cut early in the file takes pages that were there when it was read.
std::string originalfile() {
  std::string bytes = "hAlpha\n" + taskrecord("                26/12/20                00", "First task") +
                      taskrecord("                27/01/12                00", "Second task") + "hBeta\n";
  for (int n = 1; n <= 80; ++n) {
    char text[60];
    std::snprintf(text, sizeof text, "Beta task %02d, long enough for the file to span pages", n);
    bytes += taskrecord(nodates, text);
  }
  return bytes;
}
const std::string original = originalfile();

// What another program writes in place of project.dat.
const std::string shorterfile =
    "hAlpha\n" + taskrecord("                26/12/20                00", "First task") + "hTheirs\n" +
    taskrecord(nodates, "Their task in a shorter file");
const std::string longerfile = original + "hTheirs\n" + taskrecord(nodates, "Their first added task") +
                               taskrecord("                27/02/01                00", "Their second added task");
const std::string renamedfile = original + "hRenamed\n" + taskrecord(nodates, "Task of the file renamed in");

// Rewrites the file in place: the same inode, cut to nothing and written.
void rewrite(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

void cut(const fs::path& path, std::size_t length) {
  ASSERT_EQ(::truncate(path.c_str(), off_t(length)), 0) << path << ": " << std::strerror(errno);
}

// A row: what the other program does to project.dat. whole: the result is
// a whole data file, a save elsewhere that the planner's save may merge.
struct Change {
  const char* name;
  bool whole;
  void (*apply)(const fs::path& dat);
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

const Change changes[] = {
    {"CutToNothing", false, [](const fs::path& dat) { cut(dat, 0); }},
    // In the middle of the second task's date record.
    {"CutInsideARecord", false, [](const fs::path& dat) { cut(dat, original.find("\nd", 10) + 20); }},
    {"RewrittenShorterInPlace", true, [](const fs::path& dat) { rewrite(dat, shorterfile); }},
    {"RewrittenLongerInPlace", true, [](const fs::path& dat) { rewrite(dat, longerfile); }},
    {"ReplacedByRename", true,
     [](const fs::path& dat) {
       const fs::path next = fs::path(dat).replace_filename("project.new");
       ASSERT_TRUE(writefile(next, renamedfile));
       fs::rename(next, dat);
     }},
    {"Deleted", false, [](const fs::path& dat) { fs::remove(dat); }},
};

// A column: where the planner stands when the file changes.
enum class Moment { duecheckwaits, mainmenu, taskform };

const char* momentname(Moment moment) {
  switch (moment) {
    case Moment::duecheckwaits: return "WhileDueCheckWaits";
    case Moment::mainmenu: return "AtMainMenu";
    case Moment::taskform: return "InTaskForm";
  }
  return "";
}

void PrintTo(Moment moment, std::ostream* out) { *out << momentname(moment); }

using Tasks = std::set<std::string>;

// The records of a data file: project names and tasks (a date record with
// the text record after it).
struct Records {
  std::set<std::string> projects;
  Tasks tasks;
};

Records recordsof(const std::string& bytes) {
  Records records;
  std::istringstream lines(bytes);
  std::string line;
  std::string* task = nullptr;
  std::vector<std::string> found;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("h")) records.projects.insert(line.substr(1));
    if (line.starts_with("d")) task = &found.emplace_back(line);
    if (line.starts_with("t") && task != nullptr) *task += "\n" + line;
  }
  records.tasks.insert(found.begin(), found.end());
  return records;
}

Tasks common(const Tasks& a, const Tasks& b) {
  Tasks both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
  return both;
}

Tasks without(const Tasks& a, const Tasks& b) {
  Tasks rest;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(rest, rest.end()));
  return rest;
}

class FileChanged : public ::testing::TestWithParam<std::tuple<Change, Moment>> {
 protected:
  void SetUp() override { ASSERT_TRUE(writefile(dat, original)); }

  // Under the fixed clock, at the moment asked for.
  void bringto(TermHarness& term, Moment moment) {
    const bool duecheck = moment == Moment::duecheckwaits;
    ASSERT_TRUE(startplanner(term, DUEBOOK_PATH, folder, duecheck ? std::vector<std::string>{"-f"} : std::vector<std::string>{}));
    if (moment == Moment::duecheckwaits) {
      ASSERT_TRUE(term.waitfor("Press any key to continue")) << shown(term);
      ASSERT_TRUE(term.waitquiet());
      return;
    }
    ASSERT_TRUE(atmainmenu(term)) << shown(term);
    if (moment == Moment::mainmenu) return;
    term.type("2");
    ASSERT_TRUE(term.waitfor("Enter the number of the project")) << shown(term);
    term.waitquiet();
    term.type("1\r");
    ASSERT_TRUE(term.waitrow(8, "Process a Project")) << shown(term);
    term.waitquiet();
    term.type("3");
    ASSERT_TRUE(term.waitrow(8, "Add a new task")) << shown(term);
    ASSERT_TRUE(term.waitcursor(12, 22)) << shown(term);
  }

  // From the moment on as a user would: the key "-f" asks for, or Esc out
  // of the form and back from the project's menu; then a key at each
  // "Press any key" the load may show, up to the main menu.
  ::testing::AssertionResult tomainmenu(TermHarness& term, Moment moment) {
    if (moment == Moment::duecheckwaits) term.type(" ");
    if (moment == Moment::taskform) {
      term.type("\x1b");
      if (!term.waitrow(8, "Process a Project")) return stopped(term, "Esc did not leave the form");
      term.waitquiet();
      term.type("0");
    }
    for (int waits = 0; waits < 3; ++waits) {
      term.waitquiet();
      if (atmainmenu(term, 0)) return ::testing::AssertionSuccess();
      if (const int code = term.waitexit(0); code >= 0) return stopped(term, "ended", code);
      if (term.screen().find("Press any key") == std::string::npos) break;
      term.type(" ");
    }
    return stopped(term, "no main menu");
  }

  static ::testing::AssertionResult stopped(TermHarness& term, const char* what, int code = -1) {
    auto failure = ::testing::AssertionFailure() << what;
    if (code >= 128) failure << " by signal " << code - 128 << " (" << strsignal(code - 128) << ")";
    else if (code >= 0) failure << " with exit code " << code;
    return failure << ", the screen:\n" << shown(term);
  }

  // The rows of the screen that show something, for the failure messages.
  static std::string shown(TermHarness& term) {
    std::string rows;
    for (int row = 1; row <= 25; ++row) {
      std::string text = term.row(row);
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) rows += text + "\n";
    }
    return rows;
  }

  // The records of each file a save may have written, by file name.
  std::map<std::string, Records> savedfiles() {
    std::map<std::string, Records> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename();
      if (name == "project.dat" || name == "project.bak" || name.starts_with("project.sav"))
        files[name] = recordsof(readfile(entry.path()));
    }
    return files;
  }

  testfiles::ScratchFolder scratch{"duebook-filechanged"};
  const fs::path folder = scratch.path();
  const fs::path dat = folder / "project.dat";
};

TEST_P(FileChanged, PlannerGoesOnAndItsSaveLosesNoTask) {
  const auto& [change, moment] = GetParam();
  TermHarness term;
  bringto(term, moment);
  if (HasFatalFailure()) return;
  change.apply(dat);
  if (HasFatalFailure()) return;
  const std::optional<std::string> after = tryreadfile(dat);

  ASSERT_TRUE(tomainmenu(term, moment));
  addproject(term, "Added");
  if (HasFatalFailure()) return;
  const std::size_t saving = term.output().size();
  term.type("7");
  term.waitquiet();
  const std::string said = term.output().substr(saving);
  ASSERT_EQ(said.find("Press any key to continue"), std::string::npos)
      << "the save failed and the planner waits, the screen:\n" << shown(term);
  const int code = term.waitexit();
  ASSERT_TRUE(code == 0 || code == 1) << stopped(term, "the save ended", code).message();
  const std::string screen = shown(term);
  EXPECT_NE(said.find("Done."), std::string::npos) << screen;
  EXPECT_EQ(said.find("*** ERROR ***"), std::string::npos) << screen;
  EXPECT_TRUE(code == 0 || said.find("project.sav") != std::string::npos)
      << "exit code 1 without a word of project.sav:\n" << screen;

  // What the planner held once the file changed: what it read at the start
  // ("-f" builds its records from the bytes its report read), less the
  // tasks that a whole file saved elsewhere left out, which a merge drops.
  const Tasks originals = recordsof(original).tasks;
  const Tasks now = after ? recordsof(*after).tasks : Tasks{};
  const Tasks theirs = change.whole ? now : Tasks{};
  const Tasks held = change.whole ? common(originals, theirs) : originals;

  const auto files = savedfiles();
  std::set<std::string> projects;
  Tasks kept;      // project.dat and the project.sav copies
  Tasks anywhere; // and project.bak
  for (const auto& [name, records] : files) {
    anywhere.insert(records.tasks.begin(), records.tasks.end());
    if (name == "project.bak") continue;
    projects.insert(records.projects.begin(), records.projects.end());
    kept.insert(records.tasks.begin(), records.tasks.end());
  }
  std::ostringstream listing;
  for (const auto& [name, records] : files)
    listing << name << ": " << records.projects.size() << " projects, " << records.tasks.size() << " tasks\n";
  EXPECT_EQ(projects.count("Added"), 1u) << listing.str() << screen;
  const Tasks lost = without(held, kept);
  EXPECT_TRUE(lost.empty()) << lost.size() << " of the " << held.size()
                            << " tasks the planner held are in neither project.dat nor project.sav, first:\n"
                            << (lost.empty() ? "" : *lost.begin()) << "\n" << listing.str() << screen;
  const Tasks theirslost = without(without(theirs, originals), anywhere);
  EXPECT_TRUE(theirslost.empty()) << theirslost.size() << " tasks the other program wrote are lost\n"
                                  << listing.str();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileChanged, ::testing::Combine(::testing::ValuesIn(changes),
                                           ::testing::Values(Moment::duecheckwaits, Moment::mainmenu,
                                                             Moment::taskform)),
    [](const ::testing::TestParamInfo<std::tuple<Change, Moment>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + momentname(std::get<1>(info.param));
    });

}  // namespace
