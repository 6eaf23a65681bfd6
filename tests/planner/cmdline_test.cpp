// The commands of the command line that end without the menus, each run
// as cron runs it (no controlling terminal, standard input closed), today
// fixed.
#include <string>
#include <vector>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

class CommandLine : public PlannerTest {
 protected:
  DetachedRun duebook(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return rundetached(argv);
  }
  // duebook with its standard output on a full disk.
  DetachedRun duebookonfulldisk(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", FIXEDTIME_PATH, fixeddate,
                                     DUEBOOK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return rundetached(argv);
  }
};

TEST_F(CommandLine, HelpNamesEveryOptionAndEndsWithZero) {
  const DetachedRun help = duebook({"--help"});
  EXPECT_EQ(help.exitcode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.substr(0, 24), "Usage: duebook [OPTION]\n");
  for (const char* option : {"\n  -f ", "\n  --report ", "\n  --export ics ", "\n  --merge BASE OURS THEIRS ",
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

TEST_F(CommandLine, VersionIsOneLineAndEndsWithZero) {
  const DetachedRun run = duebook({"--version"});
  EXPECT_EQ(run.exitcode, 0);
  EXPECT_EQ(run.out, "duebook 2.21\n");
  EXPECT_EQ(run.err, "");
}

// Output that cannot be written is a failure, not a success.
TEST_F(CommandLine, OutputThatCannotBeWrittenEndsWithOne) {
  usefixture("report.dat");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"--version"}, {"--export", "ics"}}) {
    const DetachedRun run = duebookonfulldisk(arguments);
    EXPECT_EQ(run.exitcode, 1) << arguments[0];
    EXPECT_NE(run.err.find("duebook: cannot write standard output: No space left on device"), std::string::npos)
        << arguments[0] << ": " << run.err;
  }
}

TEST_F(CommandLine, ExportWithoutAKnownFormatSaysSo) {
  usefixture("report.dat");
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--export"}, {"--export", "ICS"},
                                                    {"--export", "csv"}}) {
    const DetachedRun run = duebook(arguments);
    EXPECT_EQ(run.exitcode, 1) << arguments.size();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "duebook: --export needs a format: duebook --export ics\n");
  }
}

}  // namespace
}  // namespace plannertest
