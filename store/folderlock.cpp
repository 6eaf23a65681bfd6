// The folder lock on project.lck.
#include "store/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/retry.h"

namespace {

int lockfd = -1;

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
  // The line only names the holder: the lock holds without it.
  if (ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t written = pwrite(fd, line.data(), line.size(), 0);
}

// Opens the lock file without following a link (a planted link must not
// make the planner write into its target) and without waiting on a FIFO.
// A file another user made may be ours to read only; flock works on that.
int openlockfile(const std::string& path, bool& writable) {
  constexpr int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = retryeintr([&] { return open(path.c_str(), O_RDWR | flags, 0666); });
  writable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int lockfolder(const std::string& path, std::string& holder) {
  unlockfolder();
  bool writable = false;
  const int fd = openlockfile(path, writable);
  if (fd < 0) return LOCKNONE;
  const int taken = retryeintr([&] { return flock(fd, LOCK_EX | LOCK_NB); });
  if (taken != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) holder = readholder(fd);
    close(fd);
    return error == EWOULDBLOCK ? LOCKINUSE : LOCKNONE;
  }
  if (writable) writeholder(fd);
  lockfd = fd;
  return LOCKTAKEN;
}

void unlockfolder() {
  if (lockfd < 0) return;
  close(lockfd);
  lockfd = -1;
}
