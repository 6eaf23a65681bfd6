// The save under faults: every file operation of a real save is made to
// fail, and then to kill the process, in turn. Whatever happens, a complete
// project.dat (old or new, byte for byte) is on disk; after a failure the
// folder is as it was and the changes are still in memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/fileops.h"
#include "store/folderlock.h"
#include "tests/store/storetest.h"

namespace {

using namespace storetest;

int steperror(const std::string& step);

// Counts the file operations, names each by what it does, and fails (or
// exits at) the chosen one, with the error number the table gives the
// step. Writes are cut short, so that a save needs several of them.
struct Injector {
  int failat = 0;                // 1-based step to fail; 0 none
  bool kill = false;             // exit there instead of failing
  std::function<void()> before;  // run just before each step from beforeat on
  int beforeat = 0;
  int beforetimes = 1;           // how many steps in a row get it
  std::set<std::string> failing;  // steps failed whenever they come
  int count = 0;
  std::vector<std::string> trace;
  std::map<int, std::string> names;

  bool fails(const std::string& step) {
    ++count;
    trace.push_back(step);
    if (before && count >= beforeat && beforetimes > 0) {
      --beforetimes;
      before();
    }
    if (count == failat && kill) _exit(86);
    if (count != failat && failing.count(step) == 0) return false;
    errno = steperror(step);
    return true;
  }
  std::string name(int fd) { return names.count(fd) ? names[fd] : "fd " + std::to_string(fd); }
};

Injector injector;

std::string base(const char* path) {
  const std::string text = path;
  const std::size_t slash = text.rfind('/');
  const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  return last.rfind("project.", 0) == 0 ? last : "folder";
}

int faultopen(const char* path, int flags, mode_t mode) {
  if (injector.fails("open " + base(path))) return -1;
  const int fd = systemfileops.open(path, flags, mode);
  if (fd >= 0) injector.names[fd] = base(path);
  return fd;
}
ssize_t faultread(int fd, void* buffer, size_t count) {
  if (injector.fails("read " + injector.name(fd))) return -1;
  return systemfileops.read(fd, buffer, count);
}
ssize_t faultwrite(int fd, const void* buffer, size_t count) {
  if (injector.fails("write " + injector.name(fd))) return -1;
  return systemfileops.write(fd, buffer, std::min<size_t>(count, 4096));
}
int faultfsync(int fd) { return injector.fails("fsync " + injector.name(fd)) ? -1 : systemfileops.fsync(fd); }
int faultclose(int fd) {
  const bool fail = injector.fails("close " + injector.name(fd));
  systemfileops.close(fd);  // a failed close still releases the descriptor
  return fail ? -1 : 0;
}
int faultunlink(const char* path) {
  return injector.fails("unlink " + base(path)) ? -1 : systemfileops.unlink(path);
}
int faultlink(const char* from, const char* to) {
  return injector.fails("link " + base(from) + " " + base(to)) ? -1 : systemfileops.link(from, to);
}
int faultrename(const char* from, const char* to) {
  return injector.fails("rename " + base(from) + " " + base(to)) ? -1 : systemfileops.rename(from, to);
}
int faultrename2(const char* from, const char* to, unsigned flags) {
  const char* how = flags == RENAME_EXCHANGE ? "exchange " : "rename noreplace ";
  return injector.fails(how + base(from) + " " + base(to)) ? -1 : systemfileops.rename2(from, to, flags);
}

int faultwriteback(int fd) {
  return injector.fails("writeback " + injector.name(fd)) ? -1 : systemfileops.writeback(fd);
}

const FileOps faultfileops = {faultopen,   faultread, faultwrite,  faultfsync,   faultclose,
                              faultunlink, faultlink, faultrename, faultrename2, faultwriteback};

// What a save made durable before it went on: the size of project.tmp at
// its last sync and when it took the place of project.dat, and whether the
// folder was synced after that. A file put in place before all of it is
// on disk can come back from a power cut short or empty under the data
// file's name; a rename before the folder's sync can come back undone.
struct SyncWatch {
  off_t synced = -1;            // project.tmp's size at its last sync that worked
  off_t syncedatexchange = -1;  // that, when it took project.dat's place
  off_t sizeatexchange = -1;    // its size then
  bool exchanged = false;
  bool foldersynced = false;    // a sync of a folder that worked, after the exchange
};

SyncWatch watch;

int watchedfsync(int fd) {
  const int result = faultfsync(fd);
  struct stat status;
  if (result == 0 && fstat(fd, &status) == 0) {
    if (injector.name(fd) == "project.tmp") watch.synced = status.st_size;
    if (S_ISDIR(status.st_mode) && watch.exchanged) watch.foldersynced = true;
  }
  return result;
}

int watchedrename2(const char* from, const char* to, unsigned flags) {
  const bool newfile = base(from) == "project.tmp" && base(to) == "project.dat";
  if (newfile) {
    struct stat status;
    watch.syncedatexchange = watch.synced;
    watch.sizeatexchange = stat(from, &status) == 0 ? status.st_size : -1;
  }
  const int result = faultrename2(from, to, flags);
  if (newfile && result == 0) watch.exchanged = true;
  return result;
}

const FileOps watchedfileops = {faultopen,   faultread, faultwrite,  watchedfsync,   faultclose,
                                faultunlink, faultlink, faultrename, watchedrename2, faultwriteback};

// The steps of a plain save, in their order, the error each fails with
// here (one a system gives there), and what a failure at each must give:
// the error line, which names that error's reason, or none where the save
// goes on (a failed link falls back to a copy; the folder's close and the
// removal of the older backup come after the data is safe). The list is
// fixed here, not taken from the save under test, so a step the save
// leaves out fails the tests.
struct SaveStep {
  const char* step;
  int error;
  std::string message;
};

std::vector<SaveStep> savesteps() {
  const std::string folder = fs::path(datpath).parent_path().string();
  return {
      // The change check: project.dat read again and compared with the base.
      {"open project.dat", EACCES, "Unable to read " + datpath},
      {"read project.dat", EIO, "Unable to read " + datpath},  // one or more reads
      {"close project.dat", EIO, ""},
      // A new project.tmp: whatever has the name is removed first.
      {"unlink project.tmp", EACCES, ""},
      {"open project.tmp", EDQUOT, "Unable to open " + tmppath},
      {"write project.tmp", ENOSPC, "Unable to write " + tmppath},  // one or more writes
      // Only a hint to the disk: the fsync that follows does its work.
      {"writeback project.tmp", EIO, ""},
      {"fsync project.tmp", EIO, "Unable to sync " + tmppath},
      {"close project.tmp", EDQUOT, "Unable to close " + tmppath},
      {"rename project.bak project.bak.old", EACCES, "Unable to delete " + bakpath},
      {"link project.dat project.bak", EPERM, ""},
      // The new file in exchange for the old one, which stays as project.bak.
      {"exchange project.tmp project.dat", EROFS, "Unable to rename " + tmppath},
      {"unlink project.tmp", EACCES, ""},
      {"open folder", EACCES, "Unable to sync " + folder},
      {"fsync folder", EIO, "Unable to sync " + folder},
      {"close folder", EBADF, ""},
      {"unlink project.bak.old", EIO, ""},
  };
}

int steperror(const std::string& step) {
  for (const SaveStep& row : savesteps())
    if (step == row.step) return row.error;
  return EIO;
}

std::string expectederror(const std::string& step) {
  for (const SaveStep& row : savesteps())
    if (step == row.step)
      return row.message.empty() ? "" : "*** ERROR *** " + row.message + ": " + std::strerror(row.error) + "\n";
  ADD_FAILURE() << "a step the table does not know: " << step;
  return "";
}

// The steps a save took, a run of writes or reads of one file counted as
// one step.
std::vector<std::string> distinctsteps(const std::vector<std::string>& trace) {
  std::vector<std::string> steps;
  for (const std::string& step : trace) {
    const bool repeats = step.rfind("write ", 0) == 0 || step.rfind("read ", 0) == 0;
    if (!steps.empty() && steps.back() == step && repeats) continue;
    steps.push_back(step);
  }
  return steps;
}

class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.usefordata();
    // A real data set, large enough for several writes.
    olddat = fixture("valid.dat");
    for (int i = 0; i < 300; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "d                %02d/%02d/%02d                01\n", 90 + i / 300,
                    1 + (i / 28) % 12, 1 + i % 28);
      olddat += "hProject " + std::to_string(i) + "\n" + line + "tTask " + std::to_string(i) + "\n";
    }
    reset();
    loadquietly();
    addchange();

    // A clean save shows the steps and the new bytes.
    changed = 1;
    fileops = faultfileops;
    injector = Injector{};
    EXPECT_EQ(savequietly(), 1);
    steps = injector.trace;
    newdat = readfile(folder / "project.dat");
    EXPECT_NE(newdat, olddat);
    // Every test below walks these steps: a step missing from the save fails them all.
    std::vector<std::string> planned;
    for (const SaveStep& row : savesteps()) planned.push_back(row.step);
    EXPECT_EQ(distinctsteps(steps), planned) << "the save did not take the steps of a safe save";
  }
  void TearDown() override {
    fileops = systemfileops;
    clearprojects();
    changed = 0;
  }

  // The folder as before every save: the old project.dat and project.bak.
  void reset() {
    for (const char* name : {"project.dat", "project.bak", "project.tmp", "project.bak.old"})
      fs::remove(folder / name);
    writefile(folder / "project.dat", olddat);
    writefile(folder / "project.bak", oldbak);
    // As the planner read it: a project.dat put back under a planner that
    // saved since would be a change made elsewhere, to be merged.
    basebytes = olddat;
  }
  // The load of the folder's project.dat, which shows nothing.
  void loadquietly() {
    Keys none("");
    Capture out;
    loaddata();
    EXPECT_EQ(out.text(), "");
  }
  // A change in memory that the save must write.
  void addchange() {
    Task* task = newtaskrecord();
    std::memcpy(task->curdue, "27/01/01", 9);
    setdescription(task, "Added in this run");
    addtask(projectlist, task);
  }
  // A save of the changes in a child process that ends (exit code 86) just
  // before the given step; the child's wait status.
  int savekilledat(int step) {
    changed = 1;
    injector = Injector{};
    injector.failat = step;
    injector.kill = true;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      freopen("/dev/null", "w", stdout);
      savedata();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }
  int savequietly() {
    Capture out;
    const int result = savedata();
    output = out.text();
    return result;
  }
  // A save about to run on the folder as before every save: a fresh
  // injector that fails the given steps whenever they come, a fresh watch.
  void newsave(std::set<std::string> failing = {}) {
    reset();
    changed = 1;
    injector = Injector{};
    injector.failing = std::move(failing);
    watch = SyncWatch{};
  }
  // After a failed save, the cause mended: the same changes save.
  void expectnextsaveworks() {
    injector = Injector{};
    EXPECT_EQ(savequietly(), 1);
    expectsaved(false);
  }
  bool exists(const char* name) { return fs::exists(folder / name); }
  std::string dat() { return readfile(folder / "project.dat"); }
  std::string bak() { return readfile(folder / "project.bak"); }

  // After a save that failed: the folder as it was, the changes kept.
  void expectasitwas(const std::string& error) {
    EXPECT_NE(output.find(error), std::string::npos) << "missing \"" << error << "\" in: " << output;
    EXPECT_EQ(dat(), olddat) << "project.dat changed";
    EXPECT_EQ(bak(), oldbak) << "project.bak changed";
    EXPECT_FALSE(exists("project.tmp"));
    EXPECT_FALSE(exists("project.bak.old"));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(output.find("Done."), std::string::npos);
  }
  // After a save that worked: the new data, the old file as project.bak.
  // A leftover (the older backup, or the old file the new one took the
  // place of) may remain where its removal failed; the next save removes it.
  void expectsaved(bool leftovermayremain) {
    EXPECT_EQ(dat(), newdat);
    EXPECT_EQ(bak(), olddat);
    if (!leftovermayremain) {
      EXPECT_FALSE(exists("project.tmp"));
      EXPECT_FALSE(exists("project.bak.old"));
    }
    EXPECT_EQ(changed, 0);
  }

  ScratchFolder folder;
  std::string olddat;
  std::string oldbak = "the backup before\n";
  std::string newdat;
  std::vector<std::string> steps;
  std::string output;
};

TEST_F(SaveFaults, EachStepFailingLeavesTheFolderAsItWasOrTheSaveComplete) {
  ASSERT_GE(std::count(steps.begin(), steps.end(), "write project.tmp"), 3);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step);
    reset();
    changed = 1;
    injector = Injector{};
    injector.failat = int(i + 1);
    const int result = savequietly();
    const std::string error = expectederror(step);
    const bool lastwrite = i + 1 < steps.size() && steps[i + 1] != step && step == "write project.tmp";
    if (error.empty()) {
      EXPECT_EQ(result, 1);
      expectsaved(step == "unlink project.bak.old" || (step == "unlink project.tmp" && i > 0 && steps[i - 1] != "close project.dat"));
      std::printf("step %2zu %-36s failed: save completed; project.dat new bytes, project.bak old project.dat\n",
                  i + 1, step.c_str());
    } else {
      EXPECT_EQ(result, 0);
      expectasitwas(error);
      std::printf("step %2zu %-36s failed%s: returned 0, \"%.*s\"; project.dat and project.bak as they were, "
                  "project.tmp gone, changed 1\n",
                  i + 1, step.c_str(), lastwrite ? " (the last write)" : "", int(error.size() - 1), error.c_str());
    }
  }
}

TEST_F(SaveFaults, EachStepKilledLeavesACompleteDataFileAndTheNextSaveWorks) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    SCOPED_TRACE("killed before step " + std::to_string(i + 1) + ": " + step);
    reset();
    const int status = savekilledat(int(i + 1));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 86) << "the save did not reach the step";
    ASSERT_TRUE(exists("project.dat")) << "no project.dat";
    const std::string left = dat();
    EXPECT_TRUE(left == olddat || left == newdat) << "project.dat is neither the old nor the new data";
    const char* which = left == olddat ? "old" : "new";

    // The next planner has read the file as the killed one left it.
    basebytes = left;
    injector = Injector{};
    changed = 1;
    EXPECT_EQ(savequietly(), 1);
    EXPECT_EQ(dat(), newdat);
    EXPECT_FALSE(exists("project.tmp"));
    EXPECT_FALSE(exists("project.bak.old"));
    std::printf("step %2zu %-36s killed: project.dat complete (%s bytes); the next save wrote the new data\n", i + 1,
                step.c_str(), which);
  }
}

// The same with a change saved elsewhere since the load, so that the save
// merges, and with the folder lock held: killed at any step, project.dat is
// the file as the other program left it or the merged data, never less.
TEST_F(SaveFaults, EachStepOfAMergingSaveKilledLeavesTheirFileOrTheMergedOne) {
  std::string holder;
  ASSERT_EQ(lockfolder((folder / "project.lck").string(), holder), LOCKTAKEN);
  const std::string theirs = olddat + "hFrom elsewhere\n";
  const std::string merged = newdat + "hFrom elsewhere\n";
  std::set<std::string> seen;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    reset();
    writefile(folder / "project.dat", theirs);
    const int status = savekilledat(step);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string left = dat();
    EXPECT_TRUE(left == theirs || left == merged) << "project.dat is neither their file nor the merged data";
    if (WEXITSTATUS(status) != 86) {
      // The save ran to its end before the step came: every step was tried.
      EXPECT_EQ(left, merged);
      EXPECT_GE(step, int(steps.size()));
      break;
    }
    seen.insert(left == theirs ? "theirs" : "merged");
  }
  EXPECT_EQ(seen, (std::set<std::string>{"theirs", "merged"}));
  unlockfolder();
}

TEST_F(SaveFaults, FolderWithoutHardLinksGetsACopyAndAFailedCopyFailsTheSave) {
  reset();
  changed = 1;
  injector = Injector{};
  injector.failing = {"link project.dat project.bak"};
  EXPECT_EQ(savequietly(), 1);
  expectsaved(false);
  // The copy's steps come after the failed link (project.dat is read
  // before, for the change check, too).
  const std::vector<std::string> copying = injector.trace;
  const auto link = std::find(copying.begin(), copying.end(), "link project.dat project.bak");
  ASSERT_NE(link, copying.end());

  reset();
  changed = 1;
  for (const char* copystep : {"open project.bak", "read project.dat", "write project.bak", "fsync project.bak"}) {
    SCOPED_TRACE(copystep);
    const auto at = std::find(link, copying.end(), copystep);
    ASSERT_NE(at, copying.end());
    reset();
    changed = 1;
    injector = Injector{};
    injector.failing = {"link project.dat project.bak"};
    injector.failat = int(at - copying.begin()) + 1;
    EXPECT_EQ(savequietly(), 0);
    expectasitwas("*** ERROR *** Unable to create " + bakpath + ": Input/output error\n");
    std::printf("link and %-20s failed: returned 0; project.dat and project.bak as they were\n", copystep);
  }
}

TEST_F(SaveFaults, FullDiskOnEveryWriteAndAFailingFinalRename) {
  for (const char* step : {"write project.tmp", "exchange project.tmp project.dat"}) {
    SCOPED_TRACE(step);
    newsave({step});
    EXPECT_EQ(savequietly(), 0);
    expectasitwas(expectederror(step));
    expectnextsaveworks();
  }
}

// The new file takes project.dat's place only once it is on disk whole; a
// sync of it that fails stops the save before anything is renamed, and the
// same changes save once the disk is mended.
TEST_F(SaveFaults, NewFileTakesThePlaceOnlyOnceSyncedWhole) {
  fileops = watchedfileops;
  newsave();
  EXPECT_EQ(savequietly(), 1);
  EXPECT_TRUE(watch.exchanged);
  EXPECT_EQ(watch.sizeatexchange, off_t(newdat.size()));
  EXPECT_EQ(watch.syncedatexchange, off_t(newdat.size())) << "project.tmp was not synced whole before the exchange";

  newsave({"fsync project.tmp"});
  EXPECT_EQ(savequietly(), 0);
  EXPECT_EQ(watch.sizeatexchange, -1) << "project.tmp took the place of project.dat though its sync failed";
  for (const std::string& step : injector.trace)
    EXPECT_TRUE(step.rfind("rename", 0) != 0 && step.rfind("link", 0) != 0) << step << " after the failed sync";
  EXPECT_EQ(dat(), olddat);
  EXPECT_EQ(bak(), oldbak);
  expectnextsaveworks();
}

// A save says it is done only once the folder is synced after the exchange,
// so that the rename lasts; a folder whose sync fails fails the save, and
// the same changes save once it syncs again.
TEST_F(SaveFaults, SaveIsDoneOnlyOnceTheFolderIsSyncedAfterTheExchange) {
  fileops = watchedfileops;
  newsave();
  EXPECT_EQ(savequietly(), 1);
  EXPECT_TRUE(watch.foldersynced) << "the save ended without syncing the folder after the exchange";

  newsave({"fsync folder"});
  EXPECT_EQ(savequietly(), 0);
  EXPECT_TRUE(watch.exchanged);
  EXPECT_EQ(output.find("Done."), std::string::npos) << output;
  EXPECT_EQ(changed, 1);
  expectnextsaveworks();
}

// A step after the exchange that fails (the folder's sync) puts back what
// the new file took the place of: after a first save nothing is left as
// project.dat; through a symbolic link, the file it leads to and the
// backup beside that are as they were, and the link stays.
TEST_F(SaveFaults, FailureAfterTheExchangePutsBackWhatTheNewFileReplaced) {
  for (const char* name : {"project.dat", "project.bak"}) fs::remove(folder / name);
  basebytes.clear();
  changed = 1;
  injector = Injector{};
  injector.failing = {"fsync folder"};
  EXPECT_EQ(savequietly(), 0);
  for (const char* name : {"project.dat", "project.bak", "project.tmp", "project.bak.old"})
    EXPECT_FALSE(exists(name)) << name << " left by a first save that failed";

  testfiles::ScratchFolder elsewhere("storetest-linked");
  writefile(elsewhere / "project.dat", olddat);
  writefile(elsewhere / "project.bak", oldbak);
  fs::create_symlink(elsewhere / "project.dat", folder / "project.dat");
  fileops = systemfileops;
  clearprojects();
  loadquietly();
  addchange();
  changed = 1;
  fileops = faultfileops;
  injector = Injector{};
  injector.failing = {"fsync folder"};
  EXPECT_EQ(savequietly(), 0);
  EXPECT_TRUE(fs::is_symlink(folder / "project.dat"));
  EXPECT_EQ(readfile(elsewhere / "project.dat"), olddat) << "the linked file was not put back";
  EXPECT_EQ(readfile(elsewhere / "project.bak"), oldbak) << "the backup beside it was not put back";
  for (const char* name : {"project.tmp", "project.bak.old"}) EXPECT_FALSE(fs::exists(elsewhere / name)) << name;
  EXPECT_FALSE(exists("project.bak"));
}

// A folder's sync that fails, then its close too: the error told is the
// sync's.
TEST_F(SaveFaults, AFailedFolderSyncIsToldAsSuchWhenItsCloseFailsToo) {
  newsave({"fsync folder", "close folder"});
  EXPECT_EQ(savequietly(), 0);
  expectasitwas(expectederror("fsync folder"));
  expectnextsaveworks();
}

// Another program (a sync tool, git) puts its own project.dat in place
// while the save runs: renamed over it, or written in place, just before
// each step from the re-read to the exchange. The save merges that file
// too and ends with both sides' data in project.dat; nothing the other
// program saved is left only in project.bak.
TEST_F(SaveFaults, ThirdWriterAtAnyStepBeforeTheExchangeIsMergedToo) {
  const std::string theirs = olddat + "hThird writer\n";
  const auto exchange = std::find(steps.begin(), steps.end(), "exchange project.tmp project.dat");
  ASSERT_NE(exchange, steps.end());
  const auto renamedover = [&] {
    writefile(folder / "their.dat", theirs);
    fs::rename(folder / "their.dat", folder / "project.dat");
  };
  const auto writteninplace = [&] {
    const int fd = open((folder / "project.dat").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, theirs.data(), theirs.size()), ssize_t(theirs.size()));
    close(fd);
  };
  for (const auto& [how, writer] : {std::pair<const char*, std::function<void()>>{"renamed over", renamedover},
                                    {"written in place", writteninplace}}) {
    for (int step = 1; step <= int(exchange - steps.begin()) + 1; ++step) {
      SCOPED_TRACE(std::string(how) + " before step " + std::to_string(step) + ": " + steps[step - 1]);
      reset();
      changed = 1;
      injector = Injector{};
      injector.before = writer;
      injector.beforeat = step;
      EXPECT_EQ(savequietly(), 1) << output;
      EXPECT_EQ(dat(), newdat + "hThird writer\n") << output;
      EXPECT_FALSE(exists("project.tmp"));
    }
  }
  // A writer at every try: the data goes beside, and their file stays.
  reset();
  changed = 1;
  injector = Injector{};
  injector.before = renamedover;
  injector.beforeat = int(exchange - steps.begin()) + 1;
  injector.beforetimes = 1000;
  EXPECT_EQ(savequietly(), 1);
  EXPECT_NE(output.find("was replaced by another program during each of 3 saves"), std::string::npos) << output;
  EXPECT_EQ(dat(), theirs);
  EXPECT_EQ(readfile(folder / "project.sav"), newdat + "hThird writer\n");
}

}  // namespace
