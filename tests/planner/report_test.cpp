// The report's bytes for fixed projects, compared with expected files that
// were laid out by hand from the report's page layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <optional>
#include <string>

#include "planner/report.h"
#include "tests/support/testfiles.h"

namespace {

// Builds projects in memory, has writereport print each one to a temporary file, and compares the
// bytes read back with a file under REPORT_DATA. Rows of this type pass through
// ReportProject::add, which turns each into a Task linked behind the one before. The date is
// passed in as fixed text, so the result does not depend on the clock.
struct Milestone {
  const char* description;
  const char* origdue;
  const char* curdue;
  const char* started;
  const char* ended;
  int16_t milestone;
};

// Eight blanks, as wide as a yy/mm/dd date, stand for a date not set.
const char* const unset = "        ";

// A project built from plain records, linked in the order given.
class ReportProject {
 public:
  ReportProject() {
    project = Project{};
    std::snprintf(project.name, sizeof project.name, "Warehouse move");
  }
  ReportProject(std::initializer_list<Milestone> rows) : ReportProject() {
    for (const Milestone& row : rows) add(row);
  }
  // The task links point into this object's own list, so a copied project would still point at the
  // tasks of the one it came from.
  ReportProject(const ReportProject&) = delete;
  ReportProject& operator=(const ReportProject&) = delete;
  void add(const Milestone& row) {
    Task& task = tasks.emplace_back();
    task = Task{};
    setdescription(&task, row.description);
    std::snprintf(task.origdue, sizeof task.origdue, "%s", row.origdue);
    std::snprintf(task.curdue, sizeof task.curdue, "%s", row.curdue);
    std::snprintf(task.started, sizeof task.started, "%s", row.started);
    std::snprintf(task.ended, sizeof task.ended, "%s", row.ended);
    // A row has no scheduled start, so each task gets a blank one.
    std::snprintf(task.schedstart, sizeof task.schedstart, "%s", unset);
    task.milestone = row.milestone;
    // Links both ways: prev is null for the first task, which becomes the head of the project's
    // list, and later tasks are hung on the former last one.
    task.prev = last;
    if (last != nullptr)
      last->next = &task;
    else
      project.tasks = &task;
    last = &task;
  }
  std::string report() const {
    std::FILE* out = std::tmpfile();
    writereport(out, &project, "Dec 22, 2026");
    std::string bytes;
    std::rewind(out);
    // c is an int so that a byte of 255 is not taken for EOF.
    for (int c; (c = std::fgetc(out)) != EOF;) bytes += char(c);
    std::fclose(out);
    return bytes;
  }

 private:
  Project project;
  std::list<Task> tasks;  // stable addresses for the links
  Task* last = nullptr;
};

std::string expected(const char* file) {
  const std::optional<std::string> bytes = testfiles::tryreadfile(std::filesystem::path(REPORT_DATA) / file);
  // A missing file fails the test here by name, and the empty string returned lets the comparison
  // still run.
  EXPECT_TRUE(bytes) << file;
  return bytes.value_or("");
}

// Adds count pairs of tasks, so 45 gives 90 tasks of which 45 are milestones. The due day is i %
// 28 + 1, which stays within 1 to 28: i = 1 gives 27/03/02, 27 gives 27/03/28, 28 gives 27/03/01
// and 45 gives 27/03/18.
void addmilestones(ReportProject& project, int count) {
  for (int i = 1; i <= count; ++i) {
    // A list keeps its elements in place as it grows, so the references taken below stay valid.
    static std::list<std::string> texts;  // outlive the rows that point at them
    const std::string& description = texts.emplace_back("Milestone " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    const std::string& curdue = texts.emplace_back("27/03/" + std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1));
    project.add({description.c_str(), "27/03/01", curdue.c_str(), unset, unset, 1});
    // A task that is not a milestone between every two: never reported.
    project.add({"Not a milestone", "27/03/01", "27/03/02", "27/03/01", unset, 0});
  }
}

TEST(ReportBytes, ProjectWithoutMilestonesIsOneFormFeed) {
  EXPECT_EQ(ReportProject().report(), expected("report-empty.txt"));
  // Tasks that are present but not milestones must give the same bytes as no tasks.
  ReportProject plain({{"Call the movers", "26/12/01", "26/12/02", "26/11/30", unset, 0},
                       {"Pack the office", unset, "26/12/05", unset, "26/12/05", 0}});
  EXPECT_EQ(plain.report(), expected("report-empty.txt"));
}

TEST(ReportBytes, OneMilestoneAmongOtherTasks) {
  ReportProject project({{"Call the movers", "26/12/01", "26/12/02", unset, unset, 0},
                         {"Design review", "26/12/01", "26/12/15", "26/12/02", unset, 1},
                         {"Pack the office", unset, "26/12/05", unset, unset, 0}});
  EXPECT_EQ(project.report(), expected("report-one.txt"));
}

TEST(ReportBytes, StateMarksUnsetDatesAndLongDescriptions) {
  // The rows are, in order, finished, started but not ended, without any date, and due but not
  // started.
  ReportProject project({
      {"Order parts", "26/11/02", "26/11/20", "26/11/01", "26/11/19", 1},
      {"Install the new shelving units in the north storage room", unset, "27/01/10", "26/12/20", unset, 1},
      {"Final inspection", unset, unset, unset, unset, 1},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "27/02/01", "27/02/03", unset, unset, 1},
  });
  EXPECT_EQ(project.report(), expected("report-marks.txt"));
}

TEST(ReportBytes, FortyFiveMilestonesFillOnePage) {
  ReportProject project;
  addmilestones(project, 45);
  EXPECT_EQ(project.report(), expected("report-45.txt"));
}

TEST(ReportBytes, FortySixthMilestoneOpensPageTwo) {
  ReportProject project;
  addmilestones(project, 46);
  // One milestone more than a page holds, so this and the test before it pin the page break from
  // both sides.
  std::string report = project.report();
  EXPECT_EQ(report, expected("report-46.txt"));
  EXPECT_NE(report.find("Page:  2\n"), std::string::npos);
}

}  // namespace
