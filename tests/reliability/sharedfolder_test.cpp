// A data folder shared with a second planner and with other programs: one
// planner at a time holds the folder, a killed one frees it, "-f" still
// reports on a folder in use, a planted lock file is refused, two folders
// linked to one file are not open at once, changes saved to project.dat by
// someone else while a planner runs are merged into its save, never
// overwritten, and a link planted in its place is not written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/termharness.h"
#include "tests/support/plannerdriver.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using plannerdriver::addproject;
using plannerdriver::atmainmenu;
using plannerdriver::fixedmoment;
using plannerdriver::startplanner;

const std::string U = "        ";
const std::string datafile =
    "hAlpha\nd                27/01/10                00\ntFirst task\nw\n"
    "d                27/01/12                00\ntSecond task\nw\n"
    "hBeta\nd26/12/01        27/01/11        27/01/1110\ntThird task\nwA reply\n";

using testfiles::readfile;
using testfiles::writefile;

std::string thishost() {
  char name[HOST_NAME_MAX + 1] = "";
  gethostname(name, sizeof name);
  return name;
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = readfile(entry.path());
  return files;
}

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(writefile(folder / "project.dat", datafile)); }

  // Under the fixed clock (the launcher runs duebook in its own process).
  void start(TermHarness& term, const std::vector<std::string>& arguments = {}) {
    ASSERT_TRUE(startplanner(term, DUEBOOK_PATH, folder, arguments));
  }
  void startatmenu(TermHarness& term) {
    start(term);
    ASSERT_TRUE(atmainmenu(term)) << term.screen();
  }
  std::string inuse(const TermHarness& holder) {
    return "*** ERROR *** " + (folder / "project.dat").string() + " is in use by duebook process " +
           std::to_string(holder.pid()) + " on " + thishost();
  }

  testfiles::ScratchFolder scratch{"duebook-shared"};
  const fs::path folder = scratch.path();
};

TEST_F(SharedFolder, SecondPlannerIsToldWhoHoldsTheFolderAndWritesNothing) {
  TermHarness first;
  startatmenu(first);
  const auto before = contents(folder);
  EXPECT_EQ(before.count("project.lck"), 1u);

  TermHarness second;
  start(second);
  EXPECT_EQ(second.waitexit(), 1);
  // The line is longer than a row: it is looked for in what was written.
  EXPECT_NE(second.output().find(inuse(first)), std::string::npos) << second.output();
  EXPECT_EQ(contents(folder), before);

  // The first planner goes on as before.
  first.type("7");
  EXPECT_EQ(first.waitexit(), 0);
}

TEST_F(SharedFolder, KilledHolderFreesTheFolderForTheNextStart) {
  TermHarness first;
  startatmenu(first);
  first.signal(SIGKILL);
  EXPECT_EQ(first.waitexit(), 128 + SIGKILL);

  TermHarness next;
  startatmenu(next);
  next.type("7");
  EXPECT_EQ(next.waitexit(), 0);
}

TEST_F(SharedFolder, DueCheckOnAFolderInUseReportsAndEndsInsteadOfWaiting) {
  TermHarness holder;
  startatmenu(holder);

  // Nothing due: the report, and 0, as on a free folder.
  {
    TermHarness check;
    start(check, {"-f"});
    EXPECT_TRUE(check.waitfor("Third task end   is due in 20 days")) << check.screen();
    EXPECT_EQ(check.waitexit(), 0);
    EXPECT_EQ(check.output().find("is in use"), std::string::npos);
  }

  // Something due: the report, then the line, and 1 instead of the key wait.
  writefile(folder / "project.dat", datafile + "hLate\nd                26/12/20                00\ntOverdue\n");
  TermHarness check;
  start(check, {"-f"});
  EXPECT_TRUE(check.waitfor("Overdue end   is OVERDUE")) << check.screen();
  EXPECT_EQ(check.waitexit(), 1);
  EXPECT_NE(check.output().find("OVERDUE\r\n" + inuse(holder) + "\r\n"), std::string::npos) << check.output();
  EXPECT_EQ(check.output().find("Press any key"), std::string::npos);
  holder.type("6");
  EXPECT_EQ(holder.waitexit(), 1);
}

// What stands in a folder, not following links nor opening FIFOs: the
// bytes of a regular file, else the kind of thing and a link's target.
std::map<std::string, std::string> entries(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path& path = entry.path();
    const fs::file_type type = fs::symlink_status(path).type();
    found[path.filename()] = type == fs::file_type::regular   ? readfile(path)
                             : type == fs::file_type::symlink ? "link to " + fs::read_symlink(path).string()
                                                              : "type " + std::to_string(int(type));
  }
  return found;
}

// A project.lck planted as no plain file is no lock: the planner says so
// and ends with 1 having written nothing, as for a folder in use; "-f"
// still gives its report first.
TEST_F(SharedFolder, LockFileThatIsNoPlainFileIsRefusedAndNothingWritten) {
  testfiles::ScratchFolder outside{"duebook-victim"};
  writefile(outside / "victim", "keep me\n");
  const std::string lck = (folder / "project.lck").string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void()> plant;
    std::string reason;
  };
  const Case cases[] = {
      {"link to a file", {}, [&] { fs::create_symlink(outside / "victim", lck); }, "it is a symbolic link"},
      {"dangling link", {}, [&] { fs::create_symlink(outside / "nowhere", lck); }, "it is a symbolic link"},
      {"folder", {}, [&] { fs::create_directory(lck); }, "it is a folder"},
      {"FIFO, due check", {"-f"}, [&] { mkfifo(lck.c_str(), 0600); }, "it is a FIFO"},
  };
  writefile(folder / "project.dat", datafile + "hLate\nd                26/12/20                00\ntOverdue\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(lck);
    c.plant();
    const auto before = entries(folder);
    TermHarness term;
    start(term, c.arguments);
    EXPECT_EQ(term.waitexit(), 1);
    // After the banner; with "-f" after the report, where it would wait.
    const std::string line = (c.arguments.empty() ? ".\r\n" : "OVERDUE\r\n") + std::string("*** ERROR *** ") +
                             lck + " cannot be used as a lock: " + c.reason + "\r\n";
    EXPECT_NE(term.output().find(line), std::string::npos) << term.output();
    EXPECT_EQ(term.output().find("Press any key"), std::string::npos) << term.output();
    EXPECT_EQ(entries(folder), before);
    EXPECT_EQ(entries(outside.path()), (std::map<std::string, std::string>{{"victim", "keep me\n"}}));
  }
}

// Two data folders whose project.dat link to one file: the second planner
// is refused at the folder that file is in, names it, and writes nothing
// but its own project.lck. The first saves beside the file it links to.
TEST_F(SharedFolder, TwoFoldersLinkedToOneFileAreNotOpenAtOnce) {
  const fs::path shared = folder / "shared", second = folder / "second";
  fs::create_directory(shared);
  fs::create_directory(second);
  fs::rename(folder / "project.dat", shared / "planner.txt");
  fs::create_symlink(shared / "planner.txt", folder / "project.dat");
  fs::create_symlink(shared / "planner.txt", second / "project.dat");

  TermHarness first;
  startatmenu(first);
  const auto before = entries(shared);
  TermHarness other;
  ASSERT_TRUE(startplanner(other, DUEBOOK_PATH, second));
  EXPECT_EQ(other.waitexit(), 1);
  EXPECT_NE(other.output().find("*** ERROR *** " + (shared / "planner.txt").string() + " is in use by duebook process " +
                                std::to_string(first.pid()) + " on " + thishost() + "\r\n"),
            std::string::npos)
      << other.output();
  EXPECT_EQ(entries(shared), before);
  const auto written = entries(second);
  EXPECT_EQ(written.size(), 2u);
  EXPECT_EQ(written.count("project.lck"), 1u);

  addproject(first, "Mine");
  first.type("7");
  EXPECT_EQ(first.waitexit(), 0);
  EXPECT_EQ(readfile(shared / "planner.txt"), "hMine\n" + datafile);
  EXPECT_EQ(readfile(shared / "project.bak"), datafile);
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
}

// Another user of a group-shared folder swaps project.dat, while the
// planner runs, for a link to the victim's private file: the save writes
// nothing through it and makes no project.bak of it; the data goes to
// project.sav, and the user is told why.
TEST_F(SharedFolder, DataFileSwappedForALinkToAPrivateFileIsNotWrittenThrough) {
  testfiles::ScratchFolder outside{"duebook-victim"};
  const fs::path privatefile = outside / "project.dat";
  const std::string secret = "hPrivate\nd                27/01/10                00\ntSecret\nw\n";
  writefile(privatefile, secret);
  fs::permissions(privatefile, fs::perms::owner_read | fs::perms::owner_write);

  TermHarness term;
  startatmenu(term);
  addproject(term, "Mine");
  fs::create_symlink(privatefile, folder / "planted");
  fs::rename(folder / "planted", folder / "project.dat");
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
  EXPECT_NE(term.output().find("*** WARNING *** " + (folder / "project.dat").string() +
                               " has become a symbolic link to " + privatefile.string() +
                               " since it was read: the data is written to " + (folder / "project.sav").string() +
                               " instead\r\n"),
            std::string::npos)
      << term.output();
  EXPECT_EQ(readfile(privatefile), secret);
  EXPECT_EQ(fs::hard_link_count(privatefile), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "project.bak")));
  EXPECT_EQ(readfile(folder / "project.sav"), "hMine\n" + datafile);
}

// A sync tool replaces project.dat while the planner runs: a project added,
// a task added to Alpha and Alpha's second task deleted. The planner adds a
// project of its own and saves: both sides' changes are in the file.
TEST_F(SharedFolder, ChangesSavedElsewhereAreMergedIntoTheSave) {
  TermHarness term;
  startatmenu(term);

  const std::string synced =
      "hAlpha\nd                27/01/10                00\ntFirst task\nw\n"
      "d                27/01/20                00\ntSynced task\nw\n"
      "hBeta\nd26/12/01        27/01/11        27/01/1110\ntThird task\nwA reply\n"
      "hSynced project\n";
  writefile(folder / "project.dat.sync", synced);
  fs::rename(folder / "project.dat.sync", folder / "project.dat");

  addproject(term, "Mine");
  term.type("5");
  ASSERT_TRUE(term.waitfor("Press any key to continue")) << term.screen();
  EXPECT_EQ(term.row(1), std::string("Writing output file...") + std::string(58, ' '));
  EXPECT_TRUE(term.row(2).starts_with("Merged with changes saved elsewhere since the file was read."))
      << term.screen();
  EXPECT_TRUE(term.row(3).starts_with("Done.")) << term.screen();
  EXPECT_EQ(readfile(folder / "project.dat"), "hMine\n" + synced);
  EXPECT_EQ(readfile(folder / "project.bak"), synced);

  // The merged data is the planner's now and the new base: the next save
  // merges nothing.
  term.type(" ");
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
  addproject(term, "Second");
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0);
  EXPECT_EQ(term.output().find("Merged", term.output().rfind("Writing output file")), std::string::npos);
  EXPECT_EQ(readfile(folder / "project.dat"), "hSecond\nhMine\n" + synced);
}

// Another program appends records with a short date record among them
// (or leaves the file empty): the save merges nothing, says why, and puts
// every task the planner holds in project.sav; the file stays as it is.
TEST_F(SharedFolder, ChangedFileThatDoesNotReadWholeGoesBesideWithItsReason) {
  const struct {
    const char* name;
    std::string ondisk;
    std::string why;
  } cases[] = {
      {"a short date record appended", datafile + "hMore\nd  27/01/12\ntLost\n",
       "(line 13 is not a record)"},
      {"emptied", "", "(it is empty)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"project.sav", "project.bak"}) fs::remove(folder / name);
    writefile(folder / "project.dat", datafile);
    TermHarness term;
    startatmenu(term);
    writefile(folder / "project.dat", c.ondisk);
    addproject(term, "Mine");
    term.type("7");
    EXPECT_EQ(term.waitexit(), 0) << term.screen();
    const std::string out = term.output();
    EXPECT_NE(out.find("was changed elsewhere and could not be read whole " + c.why), std::string::npos) << out;
    EXPECT_EQ(out.find("Merged"), std::string::npos);
    EXPECT_EQ(readfile(folder / "project.dat"), c.ondisk);
    EXPECT_EQ(readfile(folder / "project.sav"), "hMine\n" + datafile);
  }
}

// A project.dat the user may not read: the reason is shown, and what the
// user then saves goes to project.sav; the file stays as it was. Run as an
// ordinary user (root reads every file).
TEST_F(SharedFolder, UnreadableDataFileIsNeverReplaced) {
  fs::permissions(folder / "project.dat", fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> argv = {FIXEDTIME_PATH, fixedmoment, DUEBOOK_PATH};
  if (geteuid() == 0) {
    // Copies of the programs that an ordinary user may run whatever the
    // build folder's own rights.
    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    fs::copy_file(FIXEDTIME_PATH, bin / "fixedtime");
    fs::copy_file(DUEBOOK_PATH, bin / "duebook");
    fs::permissions(folder, fs::perms::all);
    fs::permissions(bin, fs::perms::all);
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (std::system((nobody + "test -x '" + (bin / "duebook").string() + "'").c_str()) != 0)
      GTEST_SKIP() << "an ordinary user cannot run programs in " << folder;
    argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", (bin / "fixedtime").string(),
            fixedmoment, (bin / "duebook").string()};
  } else {
    fs::permissions(folder / "project.dat", fs::perms::none);
  }
  TermHarness term;
  ASSERT_TRUE(term.start(argv, {"ORG_DATA=" + folder.string()}));
  ASSERT_TRUE(term.waitfor("Press any key to continue without prior data")) << term.screen();
  EXPECT_NE(term.output().find("*** ERROR *** Unable to open " + (folder / "project.dat").string() +
                               ": Permission denied"),
            std::string::npos)
      << term.output();
  term.type(" ");
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
  addproject(term, "Mine");
  term.type("7");
  EXPECT_EQ(term.waitexit(), 0) << term.screen();
  EXPECT_NE(term.output().find("was not read whole: the data is written to " + (folder / "project.sav").string()),
            std::string::npos)
      << term.output();
  EXPECT_EQ(readfile(folder / "project.dat"), datafile);
  EXPECT_EQ(readfile(folder / "project.sav"), "hMine\n");
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
}

// duebook --merge as git's merge driver: two branches both change the data
// file, and git merge takes both without a conflict.
TEST_F(SharedFolder, GitMergesTwoBranchesThroughTheMergeDriver) {
  const fs::path repo = folder / "repo";
  fs::create_directory(repo);
  writefile(repo / "project.dat", datafile);
  writefile(repo / ".gitattributes", "project.dat merge=duebook\n");
  const std::string git = "cd '" + repo.string() + "' && git -c user.name=Test -c user.email=test@example.org ";
  const auto run = [&](const std::string& command) { return std::system((git + command + " >/dev/null 2>&1").c_str()); };
  ASSERT_EQ(std::system(("git init -q -b main '" + repo.string() + "' >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(run(std::string("config merge.duebook.driver '") + DUEBOOK_PATH + " --merge %O %A %B'"), 0);
  ASSERT_EQ(run("add -A && " + git + "commit -q -m base"), 0);

  // Each machine adds a task at the end of the file: lines git's own merge
  // would give as a conflict.
  const std::string laptoptask = "d                27/01/20                00\ntFrom the laptop\nw\n";
  const std::string desktoptask = "d                27/01/30                00\ntFrom the desktop\nw\n";
  ASSERT_EQ(run("checkout -q -b laptop"), 0);
  writefile(repo / "project.dat", datafile + laptoptask);
  ASSERT_EQ(run("commit -q -am laptop"), 0);
  ASSERT_EQ(run("checkout -q main"), 0);
  writefile(repo / "project.dat", datafile + desktoptask);
  ASSERT_EQ(run("commit -q -am desktop"), 0);

  ASSERT_EQ(run("merge -q --no-edit laptop"), 0) << readfile(repo / "project.dat");
  const std::string merged = readfile(repo / "project.dat");
  EXPECT_EQ(merged.find("<<<<<<<"), std::string::npos);
  EXPECT_EQ(merged, datafile + laptoptask + desktoptask);
}

// The driver's failures: a file it cannot read, named on standard error
// with exit code 1, OURS left as it was; a wrong call says how to call it.
TEST_F(SharedFolder, MergeDriverNamesTheFileItCannotReadAndLeavesOursAlone) {
  writefile(folder / "ours", datafile);
  writefile(folder / "base", datafile);
  const std::string err = (folder / "err").string();
  const auto merge = [&](const std::string& arguments) {
    const int status = std::system((std::string(DUEBOOK_PATH) + " --merge " + arguments + " 2>'" + err + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const fs::path missing = folder / "missing";
  EXPECT_EQ(merge("'" + (folder / "base").string() + "' '" + (folder / "ours").string() + "' '" + missing.string() + "'"), 1);
  EXPECT_EQ(readfile(err), "duebook --merge: cannot read " + missing.string() + ": No such file or directory\n");
  EXPECT_EQ(readfile(folder / "ours"), datafile);
  EXPECT_EQ(merge("'" + (folder / "base").string() + "'"), 1);
  EXPECT_EQ(readfile(err), "usage: duebook --merge BASE OURS THEIRS\n");

  // A file with a bad record is not merged: git leaves the conflict to the
  // user. The record is named by its line, its control characters as glyphs.
  writefile(folder / "theirs", datafile + "xNot a \x1b]0;title\x07record\n");
  EXPECT_EQ(merge("'" + (folder / "base").string() + "' '" + (folder / "ours").string() + "' '" +
                  (folder / "theirs").string() + "'"),
            1);
  EXPECT_EQ(readfile(err), "duebook --merge: " + (folder / "theirs").string() +
                               ": line 12 is not a record: xNot a \u2190]0;title\u2022record\n");
  EXPECT_EQ(readfile(folder / "ours"), datafile);
}

// With ORG_DATA empty the data is in the directory the planner started in;
// a directory change in the report's file name prompt must not move it.
TEST_F(SharedFolder, DirectoryChangeInTheFilePromptDoesNotMoveTheData) {
  fs::create_directory(folder / "sub");
  TermHarness term;
  ASSERT_TRUE(term.start({FIXEDTIME_PATH, fixedmoment, DUEBOOK_PATH}, {"ORG_DATA="}, folder.string()));
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
  term.type("3");
  ASSERT_TRUE(term.waitcursor(10, 37)) << term.screen();
  term.type("Mine\r");
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  term.waitquiet();
  term.type("5");
  ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
  term.waitquiet();
  term.type("\\\r");
  ASSERT_TRUE(term.waitfor("Enter the new directory")) << term.screen();
  term.waitquiet();
  term.type("sub\r");
  ASSERT_TRUE(term.waitrow(7, (folder / "sub").string() + "/")) << term.screen();
  term.waitquiet();
  term.type("/\r");  // gives up: back to the project menu
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  term.waitquiet();
  term.type("w");
  ASSERT_TRUE(term.waitfor("Done.")) << term.screen();
  EXPECT_EQ(readfile(folder / "project.dat"), "hMine\n" + datafile);
  EXPECT_FALSE(fs::exists(folder / "sub" / "project.dat"));
  term.type(" ");
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  term.type("q");
  EXPECT_EQ(term.waitexit(), 1);
}

}  // namespace
