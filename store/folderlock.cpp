// The folder locks on project.lck.
#include "store/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/pathfolder.h"
#include "base/retry.h"
#include "store/fileops.h"
#include "store/safereplace.h"

namespace {

// The locks this process holds, each open for as long as it is held.
std::vector<FileDescriptor> heldlocks;

std::string hostname() {
  char name[HOST_NAME_MAX + 1] = "";
  if (gethostname(name, sizeof name) != 0) return "unknown";
  name[sizeof name - 1] = '\0';
  return name;
}

// The holder's line: its pid and host, or "another duebook" when the line
// is missing (the holder has not written it yet) or not of that form.
std::string readholder(int fd) {
  char line[320] = "";
  const ssize_t got = pread(fd, line, sizeof line - 1, 0);
  if (got <= 0) return "another duebook";
  line[got] = '\0';
  long pid = 0;
  char host[256] = "";
  if (std::sscanf(line, "%ld %255s", &pid, host) != 2 || pid <= 0) return "another duebook";
  // Anyone who can write the folder can write the line: it reaches the
  // terminal only when it is plain text.
  for (const char* c = host; *c != '\0'; ++c)
    if (*c < '!' || *c > '~') return "another duebook";
  return "duebook process " + std::to_string(pid) + " on " + host;
}

void writeholder(int fd) {
  const std::string line = std::to_string(getpid()) + " " + hostname() + "\n";
  // The line only names the holder: the lock holds without it. Written
  // over the last holder's, then cut to its length: a file cut to nothing
  // first costs the file system a flush of its blocks at every start.
  if (pwrite(fd, line.data(), line.size(), 0) == ssize_t(line.size()))
    [[maybe_unused]] const int cut = ftruncate(fd, off_t(line.size()));
}

// A file system that takes no locks is used without them.
bool nolocks(int error) { return error == ENOLCK || error == EOPNOTSUPP; }

// A lock file that is not a regular file: what it is, as the reason.
int notalock(mode_t mode, std::string& told) {
  told = std::string("it is ") + kindname(mode);
  return LOCKREFUSED;
}

// Why the lock file could not be opened for writing. Nothing there means
// the file cannot be made in the folder (read-only, missing, full): the
// folder goes without a lock. Anything there is no lock, save a file on a
// read-only file system, which no one can write.
int cannotopen(const std::string& path, int error, std::string& told) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    told = std::strerror(error);
    return LOCKNONE;
  }
  if (!S_ISREG(status.st_mode)) return notalock(status.st_mode, told);
  told = std::strerror(error);
  return error == EROFS ? LOCKNONE : LOCKREFUSED;
}

// Whether two paths name one folder (by its device and inode, however the
// paths reach it).
bool samefolder(const std::string& one, const std::string& other) {
  struct stat a, b;
  return stat(one.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One folder's lock into locks; false when the run must stop there.
bool lockinto(const std::string& datafile, const std::string& lockfile, FolderLocks& locks) {
  std::string told;
  switch (const int state = lockfolder(lockfile, told)) {
    case LOCKINUSE:
      locks.state = state;
      locks.refusal = "*** ERROR *** " + datafile + " is in use by " + told + "\n";
      return false;
    case LOCKREFUSED:
      locks.state = state;
      locks.refusal = "*** ERROR *** " + lockfile + " cannot be used as a lock: " + told + "\n";
      return false;
    case LOCKNONE:
      locks.warnings.push_back("*** WARNING *** no lock on " + folderof(lockfile) + ": " + told + "\n");
      break;
  }
  return true;
}

}  // namespace

int lockfolder(const std::string& path, std::string& told) {
  told.clear();
  // Not through a link (a planted one must not make the planner write into
  // its target) and without waiting on a FIFO. Read-only is no lock: the
  // file then is another user's, who could hold it against this one.
  FileDescriptor file = openfile(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (!file.valid()) return cannotopen(path, errno, told);
  struct stat status;
  if (fstat(file.get(), &status) != 0) {
    told = std::strerror(errno);
    return LOCKREFUSED;
  }
  // A FIFO opens for reading and writing without waiting; a second name of
  // a file elsewhere would have the holder line written into that file.
  if (!S_ISREG(status.st_mode)) return notalock(status.st_mode, told);
  if (status.st_nlink != 1) {
    told = "it has another name (a hard link)";
    return LOCKREFUSED;
  }
  if (retryeintr([&] { return flock(file.get(), LOCK_EX | LOCK_NB); }) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      told = readholder(file.get());
      return LOCKINUSE;
    }
    told = std::strerror(error);
    return nolocks(error) ? LOCKNONE : LOCKREFUSED;
  }
  writeholder(file.get());
  heldlocks.push_back(std::move(file));
  return LOCKTAKEN;
}

FolderLocks lockdatafolders(const std::string& datafile, const std::string& lockfile) {
  FolderLocks locks;
  if (lockinto(datafile, lockfile, locks)) {
    // The saves of a linked data file are written in its target's folder:
    // a planner there, or one of another folder linked to the same file,
    // must not save at the same time.
    const std::string target = linktarget(datafile);
    const std::string folder = folderof(target);
    if (target == datafile || samefolder(folder, folderof(lockfile))) return locks;
    if (lockinto(target, folder + "/project.lck", locks)) return locks;
  }
  // Refused: the run writes nothing, so it holds nothing either.
  unlockfolder();
  return locks;
}

void unlockfolder() { heldlocks.clear(); }
