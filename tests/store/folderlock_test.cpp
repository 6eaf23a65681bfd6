// The folder lock: held by one process at a time, named in the file, freed
// however the holder ends; a lock file that is no plain file of this user
// refused, never written through; a linked data file's folder locked too.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "store/folderlock.h"
#include "tests/store/storetest.h"

namespace {

using namespace storetest;

// Gives the host name as the tests expect to find it in the lock file and in the holder's text;
// the extra array element leaves room for the terminating null.
std::string thishost() {
  char name[HOST_NAME_MAX + 1] = "";
  gethostname(name, sizeof name);
  return name;
}

// A child that takes the lock, says so through a pipe and waits to be killed.
pid_t holdinchild(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    std::string holder;
    // The result travels as one digit character, so the parent can compare it with '0' +
    // LOCKTAKEN.
    const char result = char('0' + lockfolder(path, holder));
    if (write(ready[1], &result, 1) != 1) _exit(2);
    // Never returns, so the child keeps the lock and runs no test code until a signal ends it.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies before writing makes the read below
  // return 0 instead of blocking forever.
  close(ready[1]);
  char result = 0;
  if (read(ready[0], &result, 1) != 1 || result != '0' + LOCKTAKEN) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    return -1;
  }
  close(ready[0]);
  return child;
}

TEST(FolderLock, SecondHolderIsToldWhoHasItUntilTheFirstIsKilled) {
  ScratchFolder folder;
  const std::string path = (folder / "project.lck").string();
  const pid_t child = holdinchild(path);
  ASSERT_GT(child, 0);
  EXPECT_EQ(readfile(path), std::to_string(child) + " " + thishost() + "\n");

  std::string holder;
  EXPECT_EQ(lockfolder(path, holder), LOCKINUSE);
  EXPECT_EQ(holder, "duebook process " + std::to_string(child) + " on " + thishost());

  kill(child, SIGKILL);
  // SIGKILL takes effect asynchronously; waiting until the child is gone keeps the next attempt
  // from racing with its exit.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(lockfolder(path, holder), LOCKTAKEN);
  EXPECT_EQ(readfile(path), std::to_string(getpid()) + " " + thishost() + "\n");
  EXPECT_TRUE(fs::exists(path));
  unlockfolder();
}

TEST(FolderLock, HolderLineThatSaysNothingUsableIsAnotherDuebook) {
  ScratchFolder folder;
  const std::string path = (folder / "project.lck").string();
  const pid_t child = holdinchild(path);
  ASSERT_GT(child, 0);
  // An empty line, one without a process number, a host with an escape sequence and a negative
  // number. The child still holds the lock while its line is overwritten, so only the holder's
  // wording changes, not LOCKINUSE.
  for (const char* line : {"", "garbage\n", "12 host\x1b[2J\n", "-5 host\n"}) {
    SCOPED_TRACE(line);
    writefile(path, line);
    std::string holder;
    EXPECT_EQ(lockfolder(path, holder), LOCKINUSE);
    EXPECT_EQ(holder, "another duebook");
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// What a call gives in a child process, which holds none of this one's
// locks; as another user (nobody) when asked and the test runs as root.
std::string inchild(const std::function<std::string()>& call, bool asnobody = false) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    if (asnobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(2);
    const std::string said = call();
    _exit(write(ends[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 2);
  }
  close(ends[1]);
  std::string said;
  char block[256];
  for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;) said.append(block, std::size_t(got));
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return said;
}

// lockfolder's result and what it told, as another user (for a test run as
// an ordinary user, the mode bits stop that user as they stop another).
std::string lockasotheruser(const std::string& path) {
  return inchild(
      [&] {
        std::string told;
        const int state = lockfolder(path, told);
        return std::to_string(state) + " " + told;
      },
      true);
}

// A project.lck that is no plain file this user may write is no lock: it
// is refused, never followed, used read-only or waited on, and nothing is
// written into what it leads to.
TEST(FolderLock, LockFileThatIsNoPlainFileOfThisUserIsRefusedAndNothingWritten) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& folder);
    const char* told;
  };
  const Case cases[] = {
      {"link to a file", [](const fs::path& f) { fs::create_symlink(f / "victim", f / "project.lck"); },
       "it is a symbolic link"},
      {"dangling link", [](const fs::path& f) { fs::create_symlink(f / "nowhere", f / "project.lck"); },
       "it is a symbolic link"},
      {"FIFO", [](const fs::path& f) { mkfifo((f / "project.lck").c_str(), 0600); }, "it is a FIFO"},
      {"folder", [](const fs::path& f) { fs::create_directory(f / "project.lck"); }, "it is a folder"},
      {"second name of a file", [](const fs::path& f) { fs::create_hard_link(f / "victim", f / "project.lck"); },
       "it has another name (a hard link)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    writefile(folder / "victim", "keep me\n");
    c.plant(folder.path());
    std::string told;
    EXPECT_EQ(lockfolder((folder / "project.lck").string(), told), LOCKREFUSED);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(readfile(folder / "victim"), "keep me\n");
    EXPECT_FALSE(fs::exists(folder / "nowhere"));
  }

  // Another user's private file: that user could hold it against this one.
  ScratchFolder folder;
  fs::permissions(folder.path(), fs::perms::all);
  writefile(folder / "project.lck", "theirs\n");
  fs::permissions(folder / "project.lck", fs::perms::owner_read);
  EXPECT_EQ(lockasotheruser((folder / "project.lck").string()), std::to_string(LOCKREFUSED) + " Permission denied");
  EXPECT_EQ(readfile(folder / "project.lck"), "theirs\n");
}

// Only where the file cannot be made is the folder used without a lock.
TEST(FolderLock, ReadOnlyOrMissingFolderIsUsedWithoutALockAndSaysWhy) {
  ScratchFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder.path(), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(lockasotheruser((folder / "project.lck").string()), std::to_string(LOCKNONE) + " Permission denied");
  EXPECT_FALSE(fs::exists(folder / "project.lck"));

  std::string told;
  EXPECT_EQ(lockfolder((folder / "missing" / "project.lck").string(), told), LOCKNONE);
  EXPECT_EQ(told, "No such file or directory");
}

// A data file linked into another folder locks that folder too, where its
// saves go: two folders whose data files lead to one file take turns.
TEST(FolderLock, LinkedDataFileLocksItsTargetsFolderToo) {
  ScratchFolder folder;
  for (const char* name : {"one", "two", "shared"}) fs::create_directory(folder / name);
  writefile(folder / "shared" / "planner.txt", "hShared\n");
  fs::create_symlink("../shared/planner.txt", folder / "one" / "project.dat");
  fs::create_symlink(folder / "shared" / "planner.txt", folder / "two" / "project.dat");
  const auto lock = [&](const char* name) {
    return lockdatafolders((folder / name / "project.dat").string(), (folder / name / "project.lck").string());
  };

  FolderLocks first = lock("one");
  EXPECT_EQ(first.state, LOCKTAKEN);
  EXPECT_EQ(first.warnings.size(), 0u);
  EXPECT_EQ(readfile(folder / "shared" / "project.lck"), std::to_string(getpid()) + " " + thishost() + "\n");

  // Another process: this one holds the locks already.
  const std::string second = inchild([&] {
    const FolderLocks locks = lock("two");
    return std::to_string(locks.state) + " " + locks.refusal;
  });
  EXPECT_EQ(second, std::to_string(LOCKINUSE) + " *** ERROR *** " + (folder / "shared" / "planner.txt").string() +
                        " is in use by duebook process " + std::to_string(getpid()) + " on " + thishost() + "\n");
  unlockfolder();

  // A link into its own folder, or a target folder's lock that is no lock.
  writefile(folder / "one" / "planner.txt", "hOwn\n");
  fs::remove(folder / "one" / "project.dat");
  fs::create_symlink("planner.txt", folder / "one" / "project.dat");
  EXPECT_EQ(lock("one").state, LOCKTAKEN);
  unlockfolder();
  fs::remove(folder / "shared" / "project.lck");
  fs::create_symlink("planner.txt", folder / "shared" / "project.lck");
  const FolderLocks refused = lock("two");
  EXPECT_EQ(refused.state, LOCKREFUSED);
  EXPECT_EQ(refused.refusal, "*** ERROR *** " + (folder / "shared" / "project.lck").string() +
                                 " cannot be used as a lock: it is a symbolic link\n");
  EXPECT_EQ(readfile(folder / "shared" / "planner.txt"), "hShared\n");
  // Refused, it holds nothing: its own folder's lock is free again.
  std::string told;
  EXPECT_EQ(lockfolder((folder / "two" / "project.lck").string(), told), LOCKTAKEN);
  unlockfolder();

  // A link into a folder that is not there: said, and the run goes on.
  fs::remove(folder / "two" / "project.dat");
  fs::create_symlink(folder / "gone" / "planner.txt", folder / "two" / "project.dat");
  const FolderLocks unlocked = lock("two");
  EXPECT_EQ(unlocked.state, LOCKTAKEN);
  EXPECT_EQ(unlocked.warnings,
            std::vector<std::string>{"*** WARNING *** no lock on " + (folder / "gone").string() +
                                     ": No such file or directory\n"});
  unlockfolder();
}

}  // namespace
