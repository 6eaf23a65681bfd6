// A terminal that goes away, and a termination, while changes are unsaved:
// duebook writes them to project.sav in the data file's format, leaves
// project.dat and project.bak alone, gives the terminal back as it found it
// and ends with exit code 1; the next start names the copy right after the
// banner. With nothing changed nothing is written.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using plannerdriver::addproject;
using plannerdriver::atmainmenu;
using plannerdriver::startplanner;

const std::string datafile =
    "hAlpha\nd                27/01/10                00\ntFirst task\nw\n"
    "hBeta\nd26/12/01        27/01/11        27/01/1110\ntSecond task\nwA reply\n";
const std::string backup = "hOlder\n";

using testfiles::readfile;
using testfiles::writefile;

// How the harness's terminal stops the program.
enum class Ending { terminate, hangupsignal, closeterminal };

const char* endingname(Ending ending) {
  switch (ending) {
    case Ending::terminate: return "SIGTERM";
    case Ending::hangupsignal: return "SIGHUP";
    case Ending::closeterminal: return "terminal closed";
  }
  return "";
}

class Hangup : public ::testing::Test {
 protected:
  void SetUp() override {
    writefile(folder / "project.dat", datafile);
    writefile(folder / "project.bak", backup);
  }

  // Straight to duebook, so that signals reach it.
  void start(TermHarness& term) { ASSERT_TRUE(startplanner(term, DUEBOOK_PATH, folder, {}, nullptr)); }

  // Started, and back at the main menu with a project added: a change that
  // is not saved.
  void startchanged(TermHarness& term) {
    start(term);
    ASSERT_TRUE(atmainmenu(term)) << term.screen();
    addproject(term);
  }

  void end(TermHarness& term, Ending ending) {
    switch (ending) {
      case Ending::terminate: return term.signal(SIGTERM);
      case Ending::hangupsignal: return term.signal(SIGHUP);
      case Ending::closeterminal: return term.hangup();
    }
  }

  // The terminal as a shell left it: line editing, echo, signal keys, CR to
  // LF; and mouse reporting switched off after it was switched on.
  void expectrestored(TermHarness& term, bool mouseoff) {
    struct termios mode;
    ASSERT_TRUE(term.ttymode(mode));
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_EQ(mode.c_iflag & (ICRNL | IXON), tcflag_t(ICRNL | IXON));
    if (!mouseoff) return;
    const std::string& out = term.output();
    const std::size_t on = out.rfind("\x1b[?1000h");
    ASSERT_NE(on, std::string::npos);
    for (const char* off : {"\x1b[?1000l", "\x1b[?1002l", "\x1b[?1006l", "\x1b[?25h"})
      EXPECT_NE(out.find(off, on), std::string::npos) << "missing " << off + 1;
  }

  void expectdataalone() {
    EXPECT_EQ(readfile(folder / "project.dat"), datafile);
    EXPECT_EQ(readfile(folder / "project.bak"), backup);
    EXPECT_FALSE(fs::exists(folder / "project.tmp"));
  }

  testfiles::ScratchFolder scratch{"duebook-hangup"};
  const fs::path folder = scratch.path();
};

// What a save of the same change writes as project.dat: the format the
// hang-up copy must have.
std::string savedwithaddedproject() { return "hAdded\n" + datafile; }

TEST_F(Hangup, UnsavedChangesGoToTheCopyAndTheTerminalIsGivenBack) {
  for (Ending ending : {Ending::terminate, Ending::hangupsignal, Ending::closeterminal}) {
    SCOPED_TRACE(endingname(ending));
    fs::remove(folder / "project.sav");
    TermHarness term;
    startchanged(term);
    end(term, ending);
    EXPECT_EQ(term.waitexit(), 1);
    EXPECT_EQ(readfile(folder / "project.sav"), savedwithaddedproject());
    expectdataalone();
    if (ending != Ending::closeterminal) expectrestored(term, ending == Ending::terminate);
  }
}

// The copy has the data file's format: a save of the same change in a
// second folder writes the same bytes as project.dat.
TEST_F(Hangup, CopyHoldsWhatASaveWouldWrite) {
  {
    TermHarness term;
    startchanged(term);
    term.hangup();
    EXPECT_EQ(term.waitexit(), 1);
  }
  const fs::path twin = folder / "twin";
  fs::create_directory(twin);
  writefile(twin / "project.dat", datafile);
  TermHarness term;
  ASSERT_TRUE(startplanner(term, DUEBOOK_PATH, twin, {}, nullptr));
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
  addproject(term);
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0) << term.screen();
  EXPECT_EQ(readfile(folder / "project.sav"), readfile(twin / "project.dat"));
}

// Ended in the middle of a form: what was changed before still counts.
TEST_F(Hangup, EndInsideAFormKeepsTheEarlierChange) {
  for (Ending ending : {Ending::terminate, Ending::closeterminal}) {
    SCOPED_TRACE(endingname(ending));
    fs::remove(folder / "project.sav");
    TermHarness term;
    startchanged(term);
    term.type("3");
    ASSERT_TRUE(term.waitcursor(10, 37)) << term.screen();
    term.type("Half typed");
    term.waitquiet();
    end(term, ending);
    EXPECT_EQ(term.waitexit(), 1);
    EXPECT_EQ(readfile(folder / "project.sav"), savedwithaddedproject());
    expectdataalone();
    if (ending == Ending::terminate) expectrestored(term, true);
  }
}

TEST_F(Hangup, NothingChangedWritesNothing) {
  for (Ending ending : {Ending::terminate, Ending::hangupsignal, Ending::closeterminal}) {
    SCOPED_TRACE(endingname(ending));
    TermHarness term;
    start(term);
    ASSERT_TRUE(atmainmenu(term)) << term.screen();
    end(term, ending);
    EXPECT_EQ(term.waitexit(), 1);
    EXPECT_FALSE(fs::exists(folder / "project.sav"));
    expectdataalone();
    if (ending == Ending::terminate) expectrestored(term, true);
  }
}

// After a saved write-and-keep-running, nothing is unsaved any more.
TEST_F(Hangup, NothingAfterASaveThatWorked) {
  TermHarness term;
  start(term);
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
  addproject(term);
  term.type("5");
  ASSERT_TRUE(term.waitfor("Done.")) << term.screen();
  term.waitquiet();
  term.hangup();
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_FALSE(fs::exists(folder / "project.sav"));
  EXPECT_EQ(readfile(folder / "project.dat"), savedwithaddedproject());
  EXPECT_EQ(readfile(folder / "project.bak"), datafile);
}

// The next start names the copy right after the banner and waits for a key;
// a hang-up of a later run keeps the older copy and takes the next name,
// and the start after that names both copies, in order, before one wait.
TEST_F(Hangup, NextStartNamesTheCopiesAndALaterHangupKeepsTheOlderOne) {
  {
    TermHarness term;
    startchanged(term);
    term.hangup();
    ASSERT_EQ(term.waitexit(), 1);
  }
  const std::string banner = "DUEBOOK, Version 2.21.\r\n";
  const std::string warning = "*** WARNING *** Changes that were not saved are kept in ";
  const std::string copy = (folder / "project.sav").string();
  {
    TermHarness term;
    start(term);
    ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
    term.waitquiet();
    EXPECT_EQ(term.row(1).substr(0, 22), "DUEBOOK, Version 2.21.");
    EXPECT_EQ(term.output().find(banner + warning + copy + "\r\nPress any key to continue."), 0u)
        << term.output().substr(0, 200);
    EXPECT_FALSE(atmainmenu(term, 500)) << "the warning waits for a key";
    term.type(" ");
    ASSERT_TRUE(atmainmenu(term)) << term.screen();
    EXPECT_EQ(readfile(folder / "project.sav"), savedwithaddedproject()) << "the warning keeps the copy";

    addproject(term, "Newer");
    term.signal(SIGTERM);
    EXPECT_EQ(term.waitexit(), 1);
  }
  EXPECT_EQ(readfile(folder / "project.sav"), savedwithaddedproject()) << "the older copy was replaced";
  EXPECT_EQ(readfile(folder / "project.sav.1"), "hNewer\n" + datafile);
  expectdataalone();

  TermHarness term;
  start(term);
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  term.waitquiet();
  EXPECT_EQ(term.output().find(banner + warning + copy + "\r\n" + warning + copy + ".1\r\nPress any key to continue."),
            0u)
      << term.output().substr(0, 300);
  term.type(" ");
  EXPECT_TRUE(atmainmenu(term)) << term.screen();
}

// How long a copy may take to appear after the signal: the planner gives
// a terminal that does not read half a second, then writes it.
constexpr int COPYMS = 5000;

// Until the file exists, or the time is up; the terminal is not read.
bool appears(const fs::path& path, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (fs::exists(path)) return true;
    usleep(20 * 1000);
  }
  return fs::exists(path);
}

// A terminal that stops reading while the planner writes screen after
// screen (help pages and the screens they cover): the planner is held in
// its write, yet SIGTERM or SIGHUP gives the copy at once, and the planner
// ends without the terminal taking anything more.
TEST_F(Hangup, SignalWhileTheTerminalDoesNotReadStillGivesTheCopy) {
  for (Ending ending : {Ending::terminate, Ending::hangupsignal}) {
    SCOPED_TRACE(endingname(ending));
    fs::remove(folder / "project.sav");
    TermHarness term;
    startchanged(term);
    std::string screens;
    for (int i = 0; i < 200; ++i) screens += "\x1bOP ";  // F1, and a key that takes the help page away
    term.type(screens);
    ASSERT_TRUE(term.waitblocked()) << "the planner was not held by the terminal";
    end(term, ending);
    EXPECT_TRUE(appears(folder / "project.sav", COPYMS)) << "no copy while the terminal does not read";
    EXPECT_EQ(term.waitexit(COPYMS, false), 1);
    EXPECT_EQ(readfile(folder / "project.sav"), savedwithaddedproject());
    expectdataalone();
    expectrestored(term, false);
  }
}

// The print spooler hangs: one that took the report and does not end, one
// that never reads a report longer than a pipe holds. Either way the
// signal gives the copy at once; the spooler is left to itself, which
// started with SIGPIPE and SIGXFSZ at their defaults though the planner
// ignores them.
TEST_F(Hangup, SignalWhileThePrintSpoolerHangsStillGivesTheCopy) {
  std::string longproject = "hLong\n";
  for (int i = 0; i < 2000; ++i) longproject += "d                27/01/10                10\ntMilestone\nw\n";
  const struct Case {
    const char* name;
    const char* spooler;  // what the stand-in for lp does after it noted itself
    std::string project;  // the project at the top of the file, which is printed
  } cases[] = {
      {"spooler that reads and hangs", "cat > \"$0.printed\"\n", "hShort\nd                27/01/10                10\ntOne\nw\n"},
      {"spooler that never reads a long report", "", longproject},
  };
  const fs::path bin = folder / "bin";
  fs::create_directory(bin);
  const fs::path lp = bin / "lp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(folder / "project.sav");
    fs::remove(bin / "lp.ignored");
    const std::string data = c.project + datafile;
    writefile(folder / "project.dat", data);
    writefile(lp, "#!/bin/sh\necho $$ > \"$0.pid\"\ngrep SigIgn /proc/$$/status > \"$0.ignored\"\n" +
                      std::string(c.spooler) + "exec sleep 30\n");
    fs::permissions(lp, fs::perms::owner_all);
    TermHarness term;
    ASSERT_TRUE(term.start({DUEBOOK_PATH}, {"ORG_DATA=" + folder.string(),
                                            "PATH=" + bin.string() + ":" + std::getenv("PATH")}));
    ASSERT_TRUE(atmainmenu(term)) << term.screen();
    addproject(term);
    term.type("2");
    ASSERT_TRUE(term.waitrow(3, "Select a Project")) << term.screen();
    term.waitquiet();
    term.type("2\r");  // the first project of the file, after the one added
    ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
    term.waitquiet();
    term.type("5");
    ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
    term.waitquiet();
    term.type("\r");
    ASSERT_TRUE(appears(bin / "lp.ignored", TermHarness::WAITMS)) << "the spooler did not start";
    EXPECT_TRUE(term.waitquiet()) << "the planner does not sleep while it waits for the spooler";
    const std::string pid = readfile(bin / "lp.pid");
    term.signal(SIGTERM);
    EXPECT_TRUE(appears(folder / "project.sav", COPYMS)) << "no copy while the spooler hangs";
    EXPECT_EQ(term.waitexit(COPYMS), 1);
    EXPECT_EQ(readfile(folder / "project.sav"), "hAdded\n" + data);
    EXPECT_EQ(readfile(folder / "project.dat"), data);
    expectrestored(term, true);
    // SigIgn's mask in hexadecimal: bit 12 is SIGPIPE, bit 24 SIGXFSZ.
    const std::string ignored = readfile(bin / "lp.ignored");
    const unsigned long mask = std::stoul(ignored.substr(ignored.find(':') + 1), nullptr, 16);
    EXPECT_EQ(mask & ((1ul << (SIGPIPE - 1)) | (1ul << (SIGXFSZ - 1))), 0ul) << ignored;
    if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
  }
}

}  // namespace
