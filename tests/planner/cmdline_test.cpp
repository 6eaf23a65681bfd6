// The commands of the command line that end without the menus: help,
// version, the due-date report, the week ahead and find for scripts, the
// export's failures and unknown options, each
// run as cron runs it (no controlling terminal, standard input closed),
// today fixed.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

const std::string banner = "DUEBOOK, Version 2.21.\n";
const std::string keyprompt = "\nPress any key to continue";

class CommandLine : public PlannerTest {
 protected:
  DetachedRun duebook(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return rundetached(argv);
  }
  // duebook with its standard files changed by a redirection of the shell.
  DetachedRun duebookredirected(const char* redirection, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + redirection,
                                     FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return rundetached(argv);
  }
  // The "-f" report's body: its output less the banner and, when something
  // needs attention, less the key prompt it ends with there.
  std::string dashfbody() {
    std::string out = duebook({"-f"}).out;
    EXPECT_EQ(out.substr(0, banner.size()), banner);
    out.erase(0, banner.size());
    if (const std::size_t prompt = out.rfind(keyprompt); prompt != std::string::npos) out.erase(prompt);
    return out;
  }
};

TEST_F(CommandLine, HelpNamesEveryOptionAndEndsWithZero) {
  const DetachedRun help = duebook({"--help"});
  EXPECT_EQ(help.exitcode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.substr(0, 24), "Usage: duebook [OPTION]\n");
  for (const char* option : {"\n  -f ", "\n  --report ", "\n  --agenda [DAYS] ", "\n  --find TEXT ",
                             "\n  --export ics ", "\n  --merge BASE OURS THEIRS ",
                             "\n  -h, --help ", "\n  --version ", "ORG_DATA"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  std::size_t start = 0;
  for (std::size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);

  for (const std::vector<std::string>& same : {std::vector<std::string>{"-h"}, {"--help", "--version"}}) {
    const DetachedRun run = duebook(same);
    EXPECT_EQ(run.exitcode, 0) << same[0];
    EXPECT_EQ(run.out, help.out) << same[0];
  }
  // Help reads no data: no message about ORG_DATA or the data file.
  EXPECT_FALSE(fs::exists(datafile()));
}

// The README shows the help page; it must be the one the program gives.
TEST_F(CommandLine, ReadmeShowsTheHelpPage) {
  const std::string readme = readfile(README_PATH);
  const std::string opening = "`duebook --help` lists the options:\n\n```\n";
  const std::size_t start = readme.find(opening);
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("```", start + opening.size());
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme.substr(start + opening.size(), end - start - opening.size()), duebook({"--help"}).out);
}

TEST_F(CommandLine, VersionIsOneLineAndEndsWithZero) {
  const DetachedRun run = duebook({"--version"});
  EXPECT_EQ(run.exitcode, 0);
  EXPECT_EQ(run.out, "duebook 2.21\n");
  EXPECT_EQ(run.err, "");
}

struct ReportCase {
  const char* name;
  std::string data;
  int exitcode;
};

// The report's text is the "-f" report's body byte for byte; the exit code
// tells a script whether anything needs attention.
TEST_F(CommandLine, ReportGivesTheDashFBodyAndTellsAttentionByItsExitCode) {
  const std::string nothingdue = readfile(fs::path(PLANNER_FIXTURES) / "report.dat");
  const std::string overdue = readfile(fs::path(PLANNER_FIXTURES) / "overdue.dat");
  const ReportCase cases[] = {
      {"nothing due", nothingdue, 0},
      {"overdue and due today", overdue, 2},
      {"a start passed", "hLate start\nd                27/02/0126/12/20        00\ntNot begun\n", 2},
      {"due today alone", "hToday\nd                26/12/22                00\ntNow\n", 2},
      {"due tomorrow", "hSoon\nd                26/12/23                00\ntNext\n", 0},
      {"no projects", "", 0},
  };
  for (const ReportCase& c : cases) {
    writedata(c.data);
    const DetachedRun run = duebook({"--report"});
    EXPECT_EQ(run.exitcode, c.exitcode) << c.name;
    EXPECT_EQ(run.out, dashfbody()) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
  writedata(overdue);
  // Standard input closed altogether, not just at its end.
  const DetachedRun closed = duebookredirected("<&-", {"--report"});
  EXPECT_EQ(closed.exitcode, 2) << closed.err;
  EXPECT_EQ(closed.out, dashfbody());
  EXPECT_EQ(duebook({"--report"}).out,
            "\nProject:  Attention\n"
            "   Task:  Orig passed end   is OVERDUE\n"
            "   Task:  Due today end   is DUE TODAY\n"
            "\nProject:  Later\n"
            "   Task:  Next year end   is due in 14 days\n");
}

// A missing data file is an empty report; the load's message goes to
// standard error and its key wait is skipped.
TEST_F(CommandLine, ReportWithoutADataFileIsEmpty) {
  const DetachedRun run = duebook({"--report"});
  EXPECT_EQ(run.exitcode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("*** ERROR *** Unable to open " + datafile().string()), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Press any key"), std::string::npos) << run.err;
}

TEST_F(CommandLine, ReportSendsTheLoadsMessagesToStandardError) {
  writedata("hFirst\nxNot a record\nd                26/12/20                00\ntLate\n");
  const DetachedRun run = duebook({"--report"});
  EXPECT_EQ(run.exitcode, 2);
  EXPECT_EQ(run.out, "\nProject:  First\n   Task:  Late end   is OVERDUE\n");
  EXPECT_NE(run.err.find("Invalid record type\nxNot a record\nRecord skipped.\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Press any key"), std::string::npos) << run.err;
  // Only read: the bad record is still in the file.
  EXPECT_NE(data().find("xNot a record"), std::string::npos);
}

// A skipped record that holds an escape sequence or random bytes reaches
// standard error with its control characters as glyphs, from the report
// and the export alike: nothing another program wrote into the file can
// drive the terminal.
TEST_F(CommandLine, SkippedRecordsNeverReachTheTerminalRaw) {
  writedata("hFirst\nx\x1b]0;owned\x07\x1b[2J\x9b" "31m\x01\n");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--report"}, {"--export", "ics"}}) {
    SCOPED_TRACE(arguments[0]);
    const DetachedRun run = duebook(arguments);
    EXPECT_NE(run.err.find("Invalid record type\nx\u2190]0;owned\u2022\u2190[2J\u00a2" "31m\u263a\nRecord skipped."),
              std::string::npos)
        << run.err;
    for (const char c : run.err) {
      const auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code >= 32 || c == '\n') << "a raw control character " << int(code) << " in " << run.err;
    }
  }
}

// Reading takes no lock: the report runs while a planner has the folder.
TEST_F(CommandLine, ReportRunsWhileAPlannerIsOpen) {
  usefixture("overdue.dat");
  startatmenu();
  const DetachedRun run = duebook({"--report"});
  EXPECT_EQ(run.exitcode, 2) << run.err;
  EXPECT_EQ(run.out.substr(0, 21), "\nProject:  Attention\n");
  EXPECT_EQ(run.err, "");
  EXPECT_NE(term.row(8).find("Main Menu"), std::string::npos) << term.screen();
  keys("7");
  EXPECT_EQ(term.waitexit(), 0);
}

// A data file that is there but cannot be read is an error, not an empty
// report; an export writes no calendar then.
TEST_F(CommandLine, ADataFileThatCannotBeReadEndsWithOne) {
  fs::create_directory(datafile());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--report"}, {"--export", "ics"}}) {
    const DetachedRun run = duebook(arguments);
    EXPECT_EQ(run.exitcode, 1) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
    EXPECT_EQ(run.err, "*** ERROR *** Unable to open " + datafile().string() + ": Is a directory\n") << arguments[0];
  }
}

// Output that cannot be written is a failure, not a success, for a short
// output and for one long enough to go out in large blocks.
TEST_F(CommandLine, OutputThatCannotBeWrittenEndsWithOne) {
  for (const std::string& data : {readfile(fs::path(PLANNER_FIXTURES) / "report.dat"), numberedprojects(2000)}) {
    writedata(data);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--report"}, {"--help"}, {"--version"}, {"--export", "ics"}}) {
      const DetachedRun run = duebookredirected(">/dev/full", arguments);
      EXPECT_EQ(run.exitcode, 1) << arguments[0] << ", " << data.size() << " bytes of data";
      EXPECT_NE(run.err.find("duebook: cannot write standard output: No space left on device"), std::string::npos)
          << arguments[0] << ": " << run.err;
    }
  }
}

TEST_F(CommandLine, ExportWithoutAKnownFormatSaysSo) {
  usefixture("report.dat");
  const struct {
    std::vector<std::string> arguments;
    const char* err;
  } cases[] = {
      {{"--export"}, "duebook: --export needs a format: duebook --export ics\n"},
      {{"--export", "ICS"}, "duebook: unknown export format \"ICS\": duebook --export ics\n"},
      {{"--export", "csv"}, "duebook: unknown export format \"csv\": duebook --export ics\n"},
      {{"--export", ""}, "duebook: unknown export format \"\": duebook --export ics\n"},
  };
  for (const auto& c : cases) {
    const DetachedRun run = duebook(c.arguments);
    EXPECT_EQ(run.exitcode, 1) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// ---- the week ahead and find, on fixture files against expected files ----

struct ListingCase {
  const char* fixture;
  std::vector<std::string> arguments;
  const char* expected;  // a file of the fixtures, or nullptr for no output
  int exitcode;
};

void PrintTo(const ListingCase& c, std::ostream* out) {
  *out << c.fixture;
  for (const std::string& argument : c.arguments) *out << " [" << argument << "]";
}

// Each case is the program's whole standard output for a data file, as a
// script gets it, and its exit code; nothing on standard error.
TEST_F(CommandLine, AgendaAndFindPrintTheExpectedFiles) {
  const ListingCase cases[] = {
      // Overdue by either due date, today, tomorrow, later; sorted by date,
      // ties in project order; starts, finished tasks and texts that are
      // no dates left out; the day DAYS ahead still in.
      {"agenda.dat", {"--agenda"}, "agenda-7.txt", 2},
      {"agenda.dat", {"--agenda", "7"}, "agenda-7.txt", 2},
      {"agenda.dat", {"--agenda", "0"}, "agenda-0.txt", 2},
      {"agenda.dat", {"--agenda", "8"}, "agenda-8.txt", 2},
      {"agenda.dat", {"--agenda", "8", "ignored"}, "agenda-8.txt", 2},
      // Nothing overdue or due today: exit 0, and nothing at all to print
      // within the week.
      {"three.dat", {"--agenda"}, nullptr, 0},
      {"three.dat", {"--agenda", "366"}, "agenda-366.txt", 0},
      {"three.dat", {"--agenda", "021"}, "agenda-366.txt", 0},
      // In descriptions and waiting-for notes, across projects, without
      // case, code page 437 capitals folded.
      {"find.dat", {"--find", "spade"}, "find-spade.txt", 0},
      {"find.dat", {"--find", "PLUMBER"}, "find-plumber.txt", 0},
      {"find.dat", {"--find", "CAF\u00c9"}, "find-cafe.txt", 0},
      {"find.dat", {"--find", "caf\u00e9"}, "find-cafe.txt", 0},
      {"find.dat", {"--find", ""}, "find-all.txt", 0},
      {"find.dat", {"--find", "zebra"}, nullptr, 1},
      {"find.dat", {"--find", "spade  "}, nullptr, 1},
      // A character the code page lacks is in no task.
      {"find.dat", {"--find", "\u2603"}, nullptr, 1},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    usefixture(c.fixture);
    std::vector<std::string> arguments = c.arguments;
    const DetachedRun run = duebook(arguments);
    EXPECT_EQ(run.exitcode, c.exitcode);
    EXPECT_EQ(run.out, c.expected ? readfile(fs::path(PLANNER_FIXTURES) / c.expected) : "");
    EXPECT_EQ(run.err, "");
  }
}

// The three files of "three.dat" are 19 to 21 days ahead: the window ends
// exactly at DAYS.
TEST_F(CommandLine, AgendaEndsOnTheDayDaysAhead) {
  usefixture("three.dat");
  const struct {
    const char* days;
    std::size_t lines;
  } cases[] = {{"18", 0}, {"19", 1}, {"20", 2}, {"21", 3}, {"366", 3}};
  for (const auto& c : cases) {
    const DetachedRun run = duebook({"--agenda", c.days});
    EXPECT_EQ(std::size_t(std::count(run.out.begin(), run.out.end(), '\n')), c.lines) << c.days << "\n" << run.out;
    EXPECT_EQ(run.exitcode, 0) << c.days;
  }
}

TEST_F(CommandLine, AgendaRefusesDaysThatAreNoWholeNumberUpTo366) {
  usefixture("agenda.dat");
  for (const char* days : {"367", "1000", "-1", "+3", "1.5", "x", "", "7days", " 7"}) {
    const DetachedRun run = duebook({"--agenda", days});
    EXPECT_EQ(run.exitcode, 1) << days;
    EXPECT_EQ(run.out, "") << days;
    EXPECT_EQ(run.err, "duebook: --agenda takes a number of days from 0 to 366, not \"" + std::string(days) + "\"\n");
  }
}

// Like grep: 1 is "nothing found", so an error is 2.
TEST_F(CommandLine, FindErrorsEndWithTwo) {
  const DetachedRun notext = duebook({"--find"});
  EXPECT_EQ(notext.exitcode, 2);
  EXPECT_EQ(notext.out, "");
  EXPECT_EQ(notext.err, "duebook: --find needs a text: duebook --find TEXT\n");

  fs::create_directory(datafile());
  const DetachedRun unreadable = duebook({"--find", "spade"});
  EXPECT_EQ(unreadable.exitcode, 2);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err, "*** ERROR *** Unable to open " + datafile().string() + ": Is a directory\n");
  const DetachedRun agenda = duebook({"--agenda"});
  EXPECT_EQ(agenda.exitcode, 1);
  EXPECT_EQ(agenda.err, unreadable.err);
  fs::remove(datafile());

  usefixture("find.dat");
  const DetachedRun full = duebookredirected(">/dev/full", {"--find", "spade"});
  EXPECT_EQ(full.exitcode, 2);
  EXPECT_NE(full.err.find("duebook: cannot write standard output: No space left on device"), std::string::npos)
      << full.err;
  const DetachedRun fullagenda = duebookredirected(">/dev/full", {"--agenda"});
  EXPECT_EQ(fullagenda.exitcode, 1) << fullagenda.err;
}

// No data file is an empty planner: nothing found, nothing due, the load's
// message on standard error without its key wait.
TEST_F(CommandLine, AgendaAndFindWithoutADataFile) {
  for (const auto& [arguments, exitcode] : {std::pair<std::vector<std::string>, int>{{"--find", "x"}, 1},
                                            {{"--agenda"}, 0}}) {
    const DetachedRun run = duebook(arguments);
    EXPECT_EQ(run.exitcode, exitcode) << arguments[0];
    EXPECT_EQ(run.out, "") << arguments[0];
    EXPECT_NE(run.err.find("*** ERROR *** Unable to open " + datafile().string()), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Press any key"), std::string::npos) << run.err;
  }
}

// A stored control character reaches a pipe as it is, never as an escape
// sequence of the program's own; the load's messages go to standard error.
TEST_F(CommandLine, AgendaAndFindWriteStoredTextsAsTheyAre) {
  const std::string bytes = "hTabs\tand more\nd                26/12/22                00\ntA\ttab\nxNot a record\n";
  writedata(bytes);
  const DetachedRun find = duebook({"--find", "tab"});
  EXPECT_EQ(find.exitcode, 0);
  EXPECT_EQ(find.out, "Tabs\tand more  A\ttab  26/12/22  OVERDUE\n");
  EXPECT_NE(find.err.find("Invalid record type\nxNot a record\nRecord skipped.\n"), std::string::npos) << find.err;
  const DetachedRun agenda = duebook({"--agenda"});
  EXPECT_EQ(agenda.exitcode, 2);
  EXPECT_EQ(agenda.out, "26/12/22  today  Tabs\tand more  A\ttab\n");
  EXPECT_EQ(data(), bytes) << "only read";
}

// Reading takes no lock: both run while a planner has the folder.
TEST_F(CommandLine, AgendaAndFindRunWhileAPlannerIsOpen) {
  usefixture("find.dat");
  startatmenu();
  EXPECT_EQ(duebook({"--find", "spade"}).out, readfile(fs::path(PLANNER_FIXTURES) / "find-spade.txt"));
  const DetachedRun agenda = duebook({"--agenda"});
  EXPECT_EQ(agenda.exitcode, 2) << agenda.err;
  EXPECT_EQ(agenda.out, "26/12/20  2 days overdue  Garden  Dig the beds\n");
  keys("7");
  EXPECT_EQ(term.waitexit(), 0);
}

// ---- options that are not known ----

struct OptionCase {
  std::vector<std::string> arguments;
  const char* err;  // nullptr: not refused
};

// A first argument that begins with "--" and is no known option is refused
// before anything is read or shown; "--" alone and every other argument
// are ignored, and only the first argument is looked at.
TEST_F(CommandLine, UnknownDoubleDashOptionsAreRefusedWithTwo) {
  usefixture("three.dat");
  const OptionCase cases[] = {
      {{"--reprot"}, "duebook: unknown option --reprot (see duebook --help)\n"},
      {{"--REPORT"}, "duebook: unknown option --REPORT (see duebook --help)\n"},
      {{"--report=x"}, "duebook: unknown option --report=x (see duebook --help)\n"},
      {{"--f"}, "duebook: unknown option --f (see duebook --help)\n"},
      {{"---"}, "duebook: unknown option --- (see duebook --help)\n"},
      {{"--reprot", "--help"}, "duebook: unknown option --reprot (see duebook --help)\n"},
      {{"--\x1b[2J"}, "duebook: unknown option --?[2J (see duebook --help)\n"},
  };
  for (const OptionCase& c : cases) {
    const DetachedRun run = duebook(c.arguments);
    EXPECT_EQ(run.exitcode, 2) << c.arguments[0];
    EXPECT_EQ(run.out, "") << c.arguments[0];
    EXPECT_EQ(run.err, c.err);
  }
  // Only the first argument is looked at.
  const DetachedRun help = duebook({"--help", "--reprot"});
  EXPECT_EQ(help.exitcode, 0);
  EXPECT_EQ(help.out.substr(0, 24), "Usage: duebook [OPTION]\n");
}

// The refusal comes before the terminal is touched: a terminal gets the
// message alone, no screen, no mode change, no banner.
TEST_F(CommandLine, UnknownOptionWritesNothingToTheTerminal) {
  start({"--reprot"});
  EXPECT_EQ(term.waitexit(), 2);
  EXPECT_EQ(written(), "duebook: unknown option --reprot (see duebook --help)\n");
}

// "--" alone, a single dash and an argument without dashes open the menus
// as no argument does.
TEST_F(CommandLine, OtherArgumentsAreIgnored) {
  usefixture("three.dat");
  for (const char* ignored : {"--", "-", "-x", "reprot", "-report"}) {
    SCOPED_TRACE(ignored);
    TermHarness planner;
    ASSERT_TRUE(planner.start({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, ignored}, {"ORG_DATA=" + folder.string()}));
    ASSERT_TRUE(plannerdriver::atmainmenu(planner)) << planner.screen();
    planner.type("7");
    EXPECT_EQ(planner.waitexit(), 0);
  }
}

}  // namespace
}  // namespace plannertest
