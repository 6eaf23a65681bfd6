#include "alarmfile/alarmio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/pathfolder.h"
#include "base/retry.h"

namespace {

AlarmFault systemfault(AlarmStep step, int errnum) { return {step, errnum, std::strerror(errnum)}; }

AlarmFault ownfault(AlarmStep step, std::string reason) { return {step, 0, std::move(reason)}; }

// Kinds of file that are refused before they are opened: opening a FIFO can
// wait for a writer, and opening a device can act on it.
const char* refusedkind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

AlarmFault notregular(const char* path, const char* kind) {
  return ownfault(AlarmStep::open, std::string(path) + " is " + kind + ", not a regular file");
}

// What the symbolic link at path says (one step, not followed further).
std::string linktext(const char* path) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t length = readlink(path, target.data(), target.size());
    if (length < 0) return "?";
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Nothing at the path: either nothing at all, or a symbolic link to
// nothing, which must not lead to a file created where it points.
int missingfile(const char* path, AlarmFault& fault) {
  struct stat link;
  if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
    fault = ownfault(AlarmStep::create, std::string(path) + " is a symbolic link to " + linktext(path) +
                                            ", which does not exist");
    return alarmfailed;
  }
  return alarmmissing;
}

// A file system without locks is used without one, as before locking.
bool nolocks(int errnum) { return errnum == ENOLCK || errnum == EOPNOTSUPP || errnum == EINVAL; }

// flock that gives up after `lockms` milliseconds (never, when negative).
int lockwithin(int fd, int operation, int lockms) {
  if (lockms < 0) return retryeintr([&] { return flock(fd, operation); });
  const timespec pause{0, 5'000'000};
  for (int waited = 0;; waited += 5) {
    if (flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (waited >= lockms) {
      errno = EWOULDBLOCK;
      return -1;
    }
    nanosleep(&pause, nullptr);
  }
}

// Reads up to `size` bytes from offset 0; the count read, -1 on an error.
ssize_t readfrom(int fd, unsigned char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = retryeintr([&] { return pread(fd, data + got, size - got, static_cast<off_t>(got)); });
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool writeto(int fd, const unsigned char* data, std::size_t size) {
  std::size_t put = 0;
  while (put < size) {
    ssize_t n = retryeintr([&] { return pwrite(fd, data + put, size - put, static_cast<off_t>(put)); });
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  return true;
}

// The mode fopen would give a new file: 0666 less the umask.
mode_t newfilemode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Puts `temp` at `path` unless something is there already; errno on
// failure. `linked` tells that `temp` is still there (as a second name).
bool renamenoreplace(const char* temp, const char* path, bool& linked) {
  linked = false;
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without the flag: a hard link fails the same way on an
  // existing name.
  linked = link(temp, path) == 0;
  return linked;
}

}  // namespace

void AlarmFile::reset(int newfd, off_t newbytes) {
  if (handle >= 0) close(handle);
  handle = newfd;
  bytes = newbytes;
}

int AlarmFile::release() {
  const int fd = handle;
  handle = -1;
  return fd;
}

int openalarmfile(const char* path, bool update, int lockms, AlarmFile& file, AlarmBuffer& buffer,
                  AlarmFault& fault) {
  // A file replaced or removed while we waited for its lock is looked up
  // again, a few times at most.
  for (int attempt = 0; attempt < 8; ++attempt) {
    file.reset();
    struct stat named;
    if (stat(path, &named) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return missingfile(path, fault);
      fault = systemfault(AlarmStep::open, errno);
      return alarmfailed;
    }
    if (const char* kind = refusedkind(named.st_mode)) {
      fault = notregular(path, kind);
      return alarmfailed;
    }
    const int flags = (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = retryeintr([&] { return open(path, flags); });
    if (fd < 0) {
      if (errno == ENOENT) continue;
      fault = systemfault(AlarmStep::open, errno);
      return alarmfailed;
    }
    file.reset(fd);
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
      fault = systemfault(AlarmStep::open, errno);
      return alarmfailed;
    }
    if (const char* kind = refusedkind(opened.st_mode)) {
      fault = notregular(path, kind);
      return alarmfailed;
    }
    if (lockwithin(fd, update ? LOCK_EX : LOCK_SH, lockms) != 0 && !nolocks(errno)) {
      fault = errno == EWOULDBLOCK ? ownfault(AlarmStep::lock, std::string(path) + " is locked by another program")
                                   : systemfault(AlarmStep::lock, errno);
      return alarmfailed;
    }
    struct stat locked;
    if (stat(path, &locked) != 0 || locked.st_dev != opened.st_dev || locked.st_ino != opened.st_ino ||
        fstat(fd, &opened) != 0)
      continue;
    file.reset(file.release(), opened.st_size);

    const ssize_t got = readfrom(fd, buffer.data(), buffer.size());
    if (got < 0) {
      fault = systemfault(AlarmStep::read, errno);
      return alarmfailed;
    }
    if (static_cast<std::size_t>(got) < buffer.size()) {
      fault = ownfault(AlarmStep::read, "shorter than " + std::to_string(alarmfilesize) + " bytes");
      return alarmfailed;
    }
    return alarmopened;
  }
  fault = ownfault(AlarmStep::open, std::string(path) + " keeps being replaced");
  return alarmfailed;
}

int createalarmfile(const char* path, const AlarmBuffer& buffer, AlarmFault& fault) {
  std::string temp = folderof(path) + "/.alarmset.XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    fault = systemfault(AlarmStep::create, errno);
    return alarmfailed;
  }
  auto fail = [&](AlarmStep step, int errnum) {
    unlink(temp.c_str());
    fault = systemfault(step, errnum);
    return alarmfailed;
  };
  // Written and synced whole before it gets its name, so the file is
  // never seen half written, even after a crash.
  if (fchmod(fd, newfilemode()) != 0 || !writeto(fd, buffer.data(), buffer.size()) || fsync(fd) != 0) {
    const int errnum = errno;
    close(fd);
    return fail(AlarmStep::write, errnum);
  }
  if (close(fd) != 0) return fail(AlarmStep::close, errno);
  bool linked = false;
  if (renamenoreplace(temp.c_str(), path, linked)) {
    if (linked) unlink(temp.c_str());
    return alarmcreated;
  }
  const int errnum = errno;
  unlink(temp.c_str());
  if (errnum == EEXIST) return alarmexists;
  return fail(AlarmStep::create, errnum);
}

int writealarmfile(AlarmFile& file, const AlarmBuffer& buffer, AlarmFault& fault) {
  if (!writeto(file.fd(), buffer.data(), buffer.size())) {
    fault = systemfault(AlarmStep::write, errno);
    return -1;
  }
  if (close(file.release()) != 0) {
    fault = systemfault(AlarmStep::close, errno);
    return -1;
  }
  return 0;
}
