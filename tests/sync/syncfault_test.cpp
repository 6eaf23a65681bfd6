// The sync killed at every file call: each step of a sync that changes
// both sides (a task edited, added and deleted in the planner; an item
// edited, added and deleted in the folder) ends the process in turn, and a
// second sync then leaves both sides holding every task once, nothing lost
// and nothing doubled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "planner/cmdline.h"
#include "store/fileops.h"
#include "sync/icalitem.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readfile;
using testfiles::writefile;

int killat = 0;  // the step the process ends before; 0 none
int steps = 0;
ino_t faildir = 0;   // a folder whose last sync fails, by its inode; 0 none
int folderfsyncs = 0;  // the syncs of that folder so far
int failfolderat = 0;  // the one that fails; 0 none

void step() {
  if (++steps == killat) _exit(86);
}

int faultopen(const char* path, int flags, mode_t mode) { return step(), systemfileops.open(path, flags, mode); }
ssize_t faultread(int fd, void* buffer, size_t count) { return step(), systemfileops.read(fd, buffer, count); }
ssize_t faultwrite(int fd, const void* buffer, size_t count) { return step(), systemfileops.write(fd, buffer, count); }
int faultfsync(int fd) {
  step();
  struct stat status;
  if (faildir != 0 && fstat(fd, &status) == 0 && status.st_ino == faildir && ++folderfsyncs == failfolderat) {
    errno = EIO;
    return -1;
  }
  return systemfileops.fsync(fd);
}
int faultclose(int fd) { return step(), systemfileops.close(fd); }
int faultunlink(const char* path) { return step(), systemfileops.unlink(path); }
int faultlink(const char* from, const char* to) { return step(), systemfileops.link(from, to); }
int faultrename(const char* from, const char* to) { return step(), systemfileops.rename(from, to); }
int faultrename2(const char* from, const char* to, unsigned flags) {
  return step(), systemfileops.rename2(from, to, flags);
}
int faultwriteback(int fd) { return step(), systemfileops.writeback(fd); }
const FileOps countingops = {faultopen,   faultread, faultwrite,  faultfsync,   faultclose,
                             faultunlink, faultlink, faultrename, faultrename2, faultwriteback};

const std::string blank(8, ' ');

std::string taskrecords(const std::string& description, const std::string& curdue, const std::string& origdue) {
  return "d" + blank + blank + curdue + blank + origdue + "00\nt" + description + "\n";
}

std::string todo(const std::string& uid, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
         "\r\nSUMMARY:" + summary + "\r\nCATEGORIES:Home\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

// A sync in a child process, as the command runs it, its file calls
// counted (and the process ended before step kill, when not 0); the
// child's exit code, or -1 when it was ended. steps gets the count.
// With failfolder, the sync of the vdir folder numbered so fails (EIO);
// folders gets how many syncs of it the run made.
int syncinchild(const fs::path& data, const fs::path& vdir, int kill, int* counted = nullptr, int failfolder = 0,
                int* folders = nullptr) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -2;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipefd[0]);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(2);
    setenv("ORG_DATA", data.c_str(), 1);
    std::string folder = vdir.string();
    char name[] = "duebook";
    char option[] = "--sync";
    char* argv[] = {name, option, folder.data(), nullptr};
    killat = kill;
    steps = 0;
    struct stat status;
    faildir = stat(vdir.c_str(), &status) == 0 ? status.st_ino : 0;
    failfolderat = failfolder;
    folderfsyncs = 0;
    fileops = countingops;
    const int code = runcommandline(3, argv);
    fileops = systemfileops;
    if (write(pipefd[1], &steps, sizeof steps) != sizeof steps) _exit(2);
    if (write(pipefd[1], &folderfsyncs, sizeof folderfsyncs) != sizeof folderfsyncs) _exit(2);
    _exit(code);
  }
  close(pipefd[1]);
  int status = 0;
  waitpid(child, &status, 0);
  int count = 0, foldercount = 0;
  const bool told = read(pipefd[0], &count, sizeof count) == sizeof count;
  const bool toldfolders = read(pipefd[0], &foldercount, sizeof foldercount) == sizeof foldercount;
  close(pipefd[0]);
  if (counted != nullptr && told) *counted = count;
  if (folders != nullptr && toldfolders) *folders = foldercount;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 86) return -1;
  return WEXITSTATUS(status);
}

// The descriptions of project.dat's tasks, counted.
std::map<std::string, int> plannertasks(const fs::path& data) {
  std::map<std::string, int> tasks;
  const std::string bytes = readfile(data / "project.dat");
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    const std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line[0] == 't') ++tasks[line.substr(1)];
    at = end == std::string::npos ? bytes.size() : end + 1;
  }
  return tasks;
}

// The summaries of the folder's items, counted, read back through libical.
std::map<std::string, int> items(const fs::path& vdir) {
  std::map<std::string, int> summaries;
  for (const auto& entry : fs::directory_iterator(vdir)) {
    if (entry.path().extension() != ".ics") continue;
    IcalPtr calendar = parsecalendar(readfile(entry.path()));
    icalcomponent* todo = calendar ? todoof(calendar.get()) : nullptr;
    if (todo == nullptr) {
      ++summaries["(unreadable " + entry.path().filename().string() + ")"];
      continue;
    }
    ++summaries[icalcomponent_get_summary(todo) ? icalcomponent_get_summary(todo) : "(none)"];
  }
  return summaries;
}

// The file of the item with the summary.
fs::path itemfile(const fs::path& vdir, const std::string& summary) {
  for (const auto& entry : fs::directory_iterator(vdir)) {
    IcalPtr calendar = parsecalendar(readfile(entry.path()));
    icalcomponent* todo = calendar ? todoof(calendar.get()) : nullptr;
    if (todo != nullptr && icalcomponent_get_summary(todo) == summary) return entry.path();
  }
  return {};
}

class SyncFault : public ::testing::Test {
 protected:
  // Both sides after a first sync, then changed on both.
  void prepare() {
    fs::remove_all(data);
    fs::remove_all(vdir);
    fs::create_directories(data);
    fs::create_directories(vdir);
    writefile(data / "project.dat", "hHome\n" + taskrecords("Alpha", "27/01/10", "27/01/05") +
                                        taskrecords("Bravo", blank, blank) + taskrecords("Charlie", blank, blank) +
                                        taskrecords("Delta", blank, blank));
    ASSERT_EQ(syncinchild(data, vdir, 0), 0);
    // The planner: Alpha's due date moved, Bravo deleted, Echo added.
    writefile(data / "project.dat", "hHome\n" + taskrecords("Alpha", "27/01/20", "27/01/05") +
                                        taskrecords("Charlie", blank, blank) + taskrecords("Delta", blank, blank) +
                                        taskrecords("Echo", blank, blank));
    // The folder: Charlie renamed, Delta deleted, Foxtrot added.
    const fs::path charlie = itemfile(vdir, "Charlie");
    ASSERT_FALSE(charlie.empty());
    IcalPtr calendar = parsecalendar(readfile(charlie));
    icalcomponent_set_summary(todoof(calendar.get()), "Charlie 2");
    writefile(charlie, calendartext(calendar.get()));
    fs::remove(itemfile(vdir, "Delta"));
    writefile(vdir / "phone-foxtrot.ics", todo("phone-foxtrot", "Foxtrot"));
  }

  void expectsettled(const std::string& when) {
    const std::map<std::string, int> expected = {{"Alpha", 1}, {"Charlie 2", 1}, {"Echo", 1}, {"Foxtrot", 1}};
    EXPECT_EQ(plannertasks(data), expected) << when;
    EXPECT_EQ(items(vdir), expected) << when;
    EXPECT_NE(readfile(data / "project.dat").find(taskrecords("Alpha", "27/01/20", "27/01/05")), std::string::npos)
        << when;
  }

  testfiles::ScratchFolder scratch{"syncfault"};
  fs::path data = scratch / "data";
  fs::path vdir = scratch / "vdir";
};

TEST_F(SyncFault, AWholeSyncSettlesBothSides) {
  prepare();
  int counted = 0;
  ASSERT_EQ(syncinchild(data, vdir, 0, &counted), 0);
  expectsettled("after one sync");
  EXPECT_GT(counted, 20) << "the sync made fewer file calls than its writes need";
  // A second sync finds nothing to do.
  ASSERT_EQ(syncinchild(data, vdir, 0), 0);
  expectsettled("after a second sync");
}

TEST_F(SyncFault, KilledAtEveryStepThenSyncedAgainLosesAndDoublesNothing) {
  prepare();
  int total = 0;
  ASSERT_EQ(syncinchild(data, vdir, 0, &total), 0);
  for (int kill = 1; kill <= total; ++kill) {
    prepare();
    ASSERT_EQ(syncinchild(data, vdir, kill), -1) << "the sync did not reach step " << kill;
    ASSERT_EQ(syncinchild(data, vdir, 0), 0) << "the sync after a kill at step " << kill << " failed";
    expectsettled("killed at step " + std::to_string(kill) + " of " + std::to_string(total));
    if (HasFailure()) break;
  }
}

// The folder synced at the end of a sync, so that its renames and
// deletions last, fails: the sync fails, so that no state names items whose
// rename may not last; the next one settles both sides.
TEST_F(SyncFault, AFolderSyncThatFailsFailsTheSyncAndTheNextOneSettles) {
  prepare();
  int folders = 0;
  ASSERT_EQ(syncinchild(data, vdir, 0, nullptr, 0, &folders), 0);
  ASSERT_GT(folders, 0);
  prepare();
  EXPECT_EQ(syncinchild(data, vdir, 0, nullptr, folders), 1) << "a sync whose folder sync failed ended well";
  ASSERT_EQ(syncinchild(data, vdir, 0), 0);
  expectsettled("after the sync that failed and one more");
}

}  // namespace
