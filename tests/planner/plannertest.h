// What every planner screen test needs: a data folder of its own, fixture
// data files, and duebook started under faketime on 22 December 2026.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

extern char** environ;

namespace plannertest {

namespace fs = std::filesystem;

inline constexpr const char* fixeddate = plannerdriver::fixedmoment;

using testfiles::readfile;
using testfiles::writefile;

// count projects named "Project 01" ... with one open task each.
inline std::string numberedprojects(int count) {
  std::string data;
  for (int i = 1; i <= count; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "Project %02d", i);
    data += std::string("h") + name + "\n";
    data += "d                27/01/10                00\n";
    data += std::string("tTask of ") + name + "\n";
  }
  return data;
}

using plannerdriver::padded;
using plannerdriver::textat;

struct DetachedRun {
  int exitcode = -1;
  std::string out;
  std::string err;
};

// Runs a program as cron or a login script without a terminal runs it: in a
// session of its own (setsid), so with no controlling terminal, standard
// input /dev/null, standard output and error in files in folder, ORG_DATA
// the folder.
inline DetachedRun rundetached(const fs::path& folder, std::vector<std::string> args) {
  const fs::path outpath = folder / "stdout.txt";
  const fs::path errpath = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::string_view(*entry).substr(0, 9) != "ORG_DATA=") env.emplace_back(*entry);
  env.push_back("ORG_DATA=" + folder.string());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  DetachedRun run;
  pid_t child = -1;
  if (posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    run.exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  run.out = readfile(outpath);
  run.err = readfile(errpath);
  return run;
}

class PlannerTest : public ::testing::Test {
 protected:
  fs::path datafile() const { return folder / "project.dat"; }
  DetachedRun rundetached(std::vector<std::string> args) const { return plannertest::rundetached(folder, std::move(args)); }
  void usefixture(const std::string& name) {
    fs::copy_file(fs::path(PLANNER_FIXTURES) / name, datafile(), fs::copy_options::overwrite_existing);
  }
  void writedata(const std::string& bytes) { writefile(datafile(), bytes); }
  std::string data() const { return plannerdriver::datafile(folder); }

  // duebook with the given arguments, its clock fixed at date; with no date
  // the real clock.
  void start(const std::vector<std::string>& arguments = {}, const char* date = fixeddate) {
    ASSERT_TRUE(plannerdriver::startplanner(term, DUEBOOK_PATH, folder, arguments, date));
  }
  // Starts and waits for the main menu's prompt.
  void startatmenu(const std::vector<std::string>& arguments = {}, const char* date = fixeddate) {
    start(arguments, date);
    ASSERT_TRUE(atmainmenu()) << term.screen();
  }
  bool atmainmenu(int ms = TermHarness::WAITMS) { return plannerdriver::atmainmenu(term, ms); }
  // Types keys and lets the program draw what follows.
  void keys(std::string_view bytes) {
    term.type(bytes);
    term.waitquiet();
  }
  // What the program wrote, with the terminal's CR LF line ends back to LF.
  std::string written() {
    std::string out = term.output();
    std::string plain;
    plain.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
      if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) plain += out[i];
    return plain;
  }
  // The number of screen clears written so far.
  int clears() {
    const std::string& out = term.output();
    int count = 0;
    for (std::size_t at = out.find("\x1b[2J"); at != std::string::npos; at = out.find("\x1b[2J", at + 1)) ++count;
    return count;
  }

  testfiles::ScratchFolder scratch{"duebook-screens"};
  const fs::path folder = scratch.path();  // ORG_DATA of the program under test
  TermHarness term;
};

}  // namespace plannertest
