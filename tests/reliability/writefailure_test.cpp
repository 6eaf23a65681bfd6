// Writes that fail where the system would end the program with a signal:
// a file size limit below the data file's size (SIGXFSZ), a reader of the
// planner's output that goes away (SIGPIPE). The planner is not ended by
// them: a save fails with the reason and keeps every change, a report says
// it could not write, and an interactive planner whose standard output is
// gone ends as at a hang-up, with its copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using plannerdriver::addproject;
using plannerdriver::atmainmenu;
using testfiles::readfile;
using testfiles::writefile;

// A data file of many tasks, all overdue whatever today is, and its bytes.
std::string manytasks(int count) {
  std::string data = "hMany\n";
  for (int i = 0; i < count; ++i) data += "d                01/01/05                00\ntOverdue task\nw\n";
  return data;
}

class WriteFailure : public ::testing::Test {
 protected:
  testfiles::ScratchFolder scratch{"duebook-writefailure"};
  const fs::path folder = scratch.path();
};

// ulimit -f of 20 blocks of 512 bytes, the data file about ten times that:
// the write of project.tmp fails with EFBIG where SIGXFSZ would end the
// planner.
TEST_F(WriteFailure, SaveOverTheFileSizeLimitFailsWithItsReasonAndKeepsEveryChange) {
  const std::string data = manytasks(1500);
  ASSERT_GT(data.size(), 20u * 512 * 5);
  writefile(folder / "project.dat", data);
  writefile(folder / "project.bak", "the backup\n");
  TermHarness term;
  ASSERT_TRUE(term.start({"/bin/sh", "-c", "ulimit -f 20 && exec \"$0\"", DUEBOOK_PATH},
                         {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
  addproject(term);
  term.type("5");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  const std::string error = "*** ERROR *** Unable to write " + (folder / "project.tmp").string() + ": File too large\r\n";
  EXPECT_NE(term.output().find(error), std::string::npos) << term.screen();
  EXPECT_EQ(term.output().find("Done."), std::string::npos);
  EXPECT_EQ(readfile(folder / "project.dat"), data);
  EXPECT_EQ(readfile(folder / "project.bak"), "the backup\n");
  EXPECT_FALSE(fs::exists(folder / "project.tmp"));
  // The planner goes on, with the change still to save.
  term.type(" ");
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
  term.type("6");
  EXPECT_TRUE(term.waitfor("WARNING:  Updated file not saved")) << term.screen();
  term.type("\x1b");
  EXPECT_TRUE(atmainmenu(term)) << term.screen();
}

// duebook --report | head -1: the reader ends after a line while the
// report is far longer than a pipe holds. The report ends with exit code 1
// and says why, where SIGPIPE would have ended it.
TEST_F(WriteFailure, ReportToAReaderThatEndsFailsWithoutASignal) {
  writefile(folder / "project.dat", manytasks(5000));
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    setenv("ORG_DATA", folder.c_str(), 1);
    execl(DUEBOOK_PATH, DUEBOOK_PATH, "--report", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // head -1: one line (the report's first is blank), then the reader is gone.
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') {
  }
  EXPECT_EQ(c, '\n');
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::string said;
  char block[512];
  for (ssize_t n; (n = read(err[0], block, sizeof block)) > 0;) said.append(block, std::size_t(n));
  close(err[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said, "duebook: cannot write standard output: Broken pipe\n");
}

// The planner's screens go to a pipe (duebook > fifo), keys come from the
// terminal; the reader goes away after a change. The next write is a
// hang-up: the copy is written and the planner ends with exit code 1.
TEST_F(WriteFailure, StandardOutputThatGoesAwayIsAHangup) {
  const std::string data = manytasks(3);
  writefile(folder / "project.dat", data);
  const fs::path fifo = folder / "screen";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  TermHarness term;
  ASSERT_TRUE(term.start({"/bin/sh", "-c", "exec \"$0\" > \"$1\"", DUEBOOK_PATH, fifo.string()},
                         {"ORG_DATA=" + folder.string()}));
  // Blind: the screens are in the pipe, not on the terminal.
  for (const char* keys : {"3", "Added\r"}) {
    term.type(keys);
    ASSERT_TRUE(term.waitquiet());
  }
  std::string screens;
  char block[4096];
  for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) screens.append(block, std::size_t(n));
  EXPECT_NE(screens.find("Process a Project"), std::string::npos) << "the change was not made";
  close(reader);
  term.type("0");
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(readfile(folder / "project.sav"), "hAdded\n" + data);
  EXPECT_EQ(readfile(folder / "project.dat"), data);
}

}  // namespace
