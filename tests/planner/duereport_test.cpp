// The due-date report's exact text on standard output, from duebook -f
// with standard output in a file and no terminal.
#include <string>

#include "tests/planner/plannertest.h"

namespace plannertest {
namespace {

using ReportRun = DetachedRun;

class DueReport : public PlannerTest {
 protected:
  // duebook -f detached by setsid: no controlling terminal to read a key from.
  ReportRun runreport() { return rundetached({FIXEDTIME_PATH, fixeddate, DUEBOOK_PATH, "-f"}); }
};

const std::string banner = "DUEBOOK, Version 2.21.\n";

TEST_F(DueReport, NothingDueGivesEveryLineAndEndsWithZero) {
  usefixture("report.dat");
  const ReportRun run = runreport();
  EXPECT_EQ(run.exitcode, 0);
  EXPECT_EQ(run.out, banner +
                         "\nProject:  Empty project\n"
                         "   No pending tasks\n"
                         "\nProject:  All finished\n"
                         "   No pending tasks\n"
                         "\nProject:  Mixed\n"
                         "   Task:  Tomorrow start start is due in 1 days\n"
                         "   Task:  Started task end   is due in 8 days\n"
                         "   Task:  Both lines start is due in 3 days\n"
                         "   Task:  Both lines end   is due in 10 days\n");
}

TEST_F(DueReport, DueTodayAndOverdueAskForAKey) {
  usefixture("overdue.dat");
  const ReportRun run = runreport();
  const std::string expected = banner +
                               "\nProject:  Attention\n"
                               "   Task:  Orig passed end   is OVERDUE\n"
                               "   Task:  Due today end   is DUE TODAY\n"
                               "\nProject:  Later\n"
                               "   Task:  Next year end   is due in 14 days\n"
                               "\nPress any key to continue";
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  // Without a terminal the key wait ends the run.
  EXPECT_EQ(run.exitcode, 1);
}

// The start line alone needs attention: a scheduled start that has passed.
TEST_F(DueReport, PassedStartCountsOnTheStartLine) {
  writedata("hLate start\nd                27/02/0126/12/20        00\ntNot begun\n");
  const ReportRun run = runreport();
  const std::string expected = banner +
                               "\nProject:  Late start\n"
                               "   Task:  Not begun start is OVERDUE\n"
                               "   Task:  Not begun end   is due in 41 days\n"
                               "\nPress any key to continue";
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  EXPECT_EQ(run.exitcode, 1);
}

// Dates edited by hand into texts that are no dates are never due: "-f"
// does not stop for them, and the report shows no line for them.
TEST_F(DueReport, TextsThatAreNoDatesAreNeverDue) {
  writedata("hHand edited\nd                ab/cd/efzz/zz/zz        00\ntNo dates\n"
            "d                xx/xx/xx        27/01/0500\ntOriginal decides\n");
  const ReportRun run = runreport();
  EXPECT_EQ(run.exitcode, 0);
  EXPECT_EQ(run.out, banner +
                         "\nProject:  Hand edited\n"
                         "   Task:  Original decides end   is due in 14 days\n");
}

TEST_F(DueReport, NoProjectsWritesNothing) {
  writedata("");
  const ReportRun run = runreport();
  EXPECT_EQ(run.exitcode, 0);
  EXPECT_EQ(run.out, banner);
}

}  // namespace
}  // namespace plannertest
