// The folder lock: held by one process at a time, named in the file, freed
// however the holder ends, and never a reason to write through a link.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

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

TEST(FolderLock, LinkOrFifoAsTheLockFileOrAReadOnlyFolderMeansNoLockAndNothingWritten) {
  ScratchFolder folder;
  const std::string path = (folder / "project.lck").string();
  std::string holder;

  writefile(folder / "victim", "keep me\n");
  fs::create_symlink(folder / "victim", path);
  EXPECT_EQ(lockfolder(path, holder), LOCKNONE);
  EXPECT_EQ(readfile(folder / "victim"), "keep me\n");
  // Removes the link itself, not its target, which frees the path for the fifo.
  fs::remove(path);

  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(lockfolder(path, holder), LOCKNONE);  // and did not wait for a writer
  fs::remove(path);

  // Root is not bound by the permission bits, so the folder would still be writable.
  if (geteuid() != 0) {
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(lockfolder(path, holder), LOCKNONE);
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
