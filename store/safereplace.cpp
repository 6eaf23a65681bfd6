// The crash-safe replace: temporary file, sync, backup, rename.
#include "store/safereplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/pathfolder.h"
#include "base/retry.h"
#include "store/fileops.h"

namespace {

constexpr int NEWFILE = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

FileDescriptor createfile(const std::string& path) {
  fileops.unlink(path.c_str());
  return openfile(path.c_str(), NEWFILE, 0600);
}

// The mode, then the group where the user may set it (failing that, the
// file keeps the user's group and the mode still holds).
void setmode(int fd, const FileMode& mode) {
  if (mode.group != gid_t(-1) && fchown(fd, uid_t(-1), mode.group) != 0) {
    // Not a member of that group: the file stays in the user's own.
  }
  if (fchmod(fd, mode.mode) != 0) {
    // A file system without modes: the file keeps the mode it has.
  }
}

// Has fill write the file just made at path, then gives it its mode and a
// sync; on failure, or should memory run out, the file is removed.
StoreStep fillfile(FileDescriptor file, const std::string& path, const FileFiller& fill, int& error,
                   const FileMode* mode) {
  if (!file.valid()) {
    error = errno;
    return StoreStep::open;
  }
  StoreStep failed = StoreStep::none;
  bool written = false;
  try {
    written = fill(file.get());
  } catch (const std::bad_alloc&) {
    file.close();
    fileops.unlink(path.c_str());
    throw;
  }
  if (!written) {
    failed = StoreStep::write;
  } else {
    if (mode != nullptr) setmode(file.get(), *mode);
    if (fileops.fsync(file.get()) != 0) failed = StoreStep::sync;
  }
  if (failed != StoreStep::none) error = errno;
  if (file.close() != 0 && failed == StoreStep::none) {
    failed = StoreStep::close;
    error = errno;
  }
  if (failed != StoreStep::none) fileops.unlink(path.c_str());
  return failed;
}

// Copies a file to a new one where no hard link may be made.
// 1 copied, 0 there is no file to copy, -1 failed (the copy removed).
int copyfile(const std::string& from, const std::string& to, const FileMode& mode) {
  // Never through a link, nor waiting on a FIFO that took the name.
  FileDescriptor in = openfile(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (!in.valid()) return errno == ENOENT ? 0 : -1;
  struct stat status;
  if (fstat(in.get(), &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const auto copy = [&in](int fd) {
    std::string block(FILEBLOCK, '\0');
    for (;;) {
      const ssize_t got = retryeintr([&] { return fileops.read(in.get(), block.data(), block.size()); });
      if (got <= 0) return got == 0;
      if (!writeblocks(fd, std::string_view(block.data(), std::size_t(got)))) return false;
    }
  };
  int error = 0;
  if (fillfile(openfile(to.c_str(), NEWFILE, 0600), to, copy, error, &mode) == StoreStep::none) return 1;
  errno = error;
  return -1;
}

// Whether path is a regular file of no other name, which a hard link may
// share. When not, errno is ENOENT where there is no file at all.
bool onlyname(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return false;
  errno = 0;
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// The steps of replacekeepingbak, each undone when a later one fails.
class Replacement {
 public:
  Replacement(const std::string& path, const std::string& temporary, const std::string& bakpath,
              const FileMode& mode, const FileIdentity& expected, StoreReport& report)
      : path_(path), tmppath_(temporary), bakpath_(bakpath), oldbakpath_(bakpath + ".old"), mode_(mode),
        expected_(expected), report_(report) {}

  Replaced run() {
    // The older project.bak goes aside, so that a failure can bring it back.
    if (fileops.rename(bakpath_.c_str(), oldbakpath_.c_str()) == 0)
      oldbakaside_ = true;
    else if (errno != ENOENT)
      return fail(StoreStep::movebak, bakpath_);

    // project.bak becomes a second name of the data file (a copy where the
    // folder takes no links); there is none when there is no data file.
    // A file with a name elsewhere gets a copy too: project.bak must not be
    // a way into a file outside its folder, nor a link that the data file
    // became meanwhile.
    if (onlyname(path_) && fileops.link(path_.c_str(), bakpath_.c_str()) == 0) {
      madebak_ = true;
    } else if (errno != ENOENT) {
      const int copied = copyfile(path_, bakpath_, mode_);
      if (copied < 0) return fail(StoreStep::createbak, bakpath_);
      madebak_ = copied == 1;
    }

    // The new file takes the data file's place in exchange for it, so that
    // a complete file has the name at every moment, and the file it took
    // the place of is then checked: when it is not the one the save read,
    // another program put its own there meanwhile, and it goes back.
    if (const Replaced swapped = swapin(); swapped != Replaced::done) return swapped;
    if (exchanged_ && identityat(tmppath_.c_str()) != expected_) {
      if (fileops.rename2(tmppath_.c_str(), path_.c_str(), RENAME_EXCHANGE) != 0)
        return fail(StoreStep::rename, tmppath_);
      replaced_ = false;
      undo();
      return Replaced::raced;
    }
    if (exchanged_) fileops.unlink(tmppath_.c_str());  // the old file, kept as project.bak

    const std::string folder = folderof(path_);
    if (!syncfolder(folder)) return fail(StoreStep::syncfolder, folder);

    // Also clears one left by a save that was killed midway.
    fileops.unlink(oldbakpath_.c_str());
    return Replaced::done;
  }

 private:
  // Puts the new file in place: in exchange for the data file, or where
  // there is none, only while there is none. A file system without the
  // exchange gets a check and a plain rename.
  Replaced swapin() {
    if (fileops.rename2(tmppath_.c_str(), path_.c_str(), RENAME_EXCHANGE) == 0) {
      exchanged_ = replaced_ = true;
      return Replaced::done;
    }
    if (errno == ENOENT) {
      if (fileops.rename2(tmppath_.c_str(), path_.c_str(), RENAME_NOREPLACE) == 0) {
        replaced_ = true;
        return Replaced::done;
      }
      if (errno == EEXIST) return undo(), Replaced::raced;
    }
    if (errno != EINVAL && errno != ENOSYS) return fail(StoreStep::rename, tmppath_);
    if (identityat(path_.c_str()) != expected_) return undo(), Replaced::raced;
    if (fileops.rename(tmppath_.c_str(), path_.c_str()) != 0) return fail(StoreStep::rename, tmppath_);
    replaced_ = true;
    return Replaced::done;
  }

  Replaced fail(StoreStep step, const std::string& named) {
    notefailure(report_, step, named, errno);
    undo();
    return Replaced::failed;
  }

  void undo() {
    if (replaced_) {
      // Bring the previous data file back under its name.
      if (madebak_)
        fileops.rename(bakpath_.c_str(), path_.c_str());
      else
        fileops.unlink(path_.c_str());
    } else {
      fileops.unlink(tmppath_.c_str());
      if (madebak_) fileops.unlink(bakpath_.c_str());
    }
    if (oldbakaside_) fileops.rename(oldbakpath_.c_str(), bakpath_.c_str());
  }

  const std::string& path_;
  const std::string& tmppath_;
  const std::string& bakpath_;
  std::string oldbakpath_;
  FileMode mode_;
  FileIdentity expected_;
  StoreReport& report_;
  bool oldbakaside_ = false;
  bool madebak_ = false;
  bool replaced_ = false;
  bool exchanged_ = false;
};

}  // namespace

FileMode modeof(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return {mode_t(status.st_mode & 07777), status.st_gid};
  const mode_t mask = umask(0);
  umask(mask);
  return {mode_t(0666 & ~mask), gid_t(-1)};
}

StoreStep writefile(const std::string& path, std::string_view bytes, int& error, const FileMode* mode) {
  return writefile(path, [bytes](int fd) { return writeblocks(fd, bytes); }, error, mode);
}

StoreStep writefile(const std::string& path, const FileFiller& fill, int& error, const FileMode* mode) {
  return fillfile(createfile(path), path, fill, error, mode);
}

StoreStep writenewfile(const std::string& path, const FileFiller& fill, int& error) {
  return fillfile(openfile(path.c_str(), NEWFILE, 0600), path, fill, error, nullptr);
}

Replaced replacekeepingbak(const std::string& path, const std::string& temporary, const std::string& bakpath,
                           const FileMode& mode, const FileIdentity& expected, StoreReport& report) {
  return Replacement(path, temporary, bakpath, mode, expected, report).run();
}

StoreStep replacefile(const std::string& path, std::string_view bytes, int& error) {
  const std::string temporary = path + ".tmp";
  const FileMode mode = modeof(path);
  const StoreStep step = writefile(temporary, bytes, error, &mode);
  if (step != StoreStep::none) return step;
  if (fileops.rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    fileops.unlink(temporary.c_str());
    return StoreStep::rename;
  }
  if (!syncfolder(folderof(path))) {
    error = errno;
    return StoreStep::syncfolder;
  }
  return StoreStep::none;
}

bool syncfolder(const std::string& folder) {
  FileDescriptor file = openfile(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!file.valid()) return false;
  if (fileops.fsync(file.get()) == 0) return true;
  // The sync's error is the one to tell, whatever the close then says.
  const int error = errno;
  file.reset();
  errno = error;
  return false;
}

std::string linktarget(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat status;
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::string target(std::size_t(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length <= 0 || std::size_t(length) >= target.size()) return current;
    target.resize(std::size_t(length));
    current = target[0] == '/' ? target : folderof(current) + "/" + target;
  }
  return current;
}

const char* kindname(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFLNK:
      return "a symbolic link";
    case S_IFIFO:
      return "a FIFO";
    case S_IFDIR:
      return "a folder";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    default:
      return "not a regular file";
  }
}

PathState pathstate(const std::string& path) {
  PathState state;
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return state;
  if (S_ISREG(status.st_mode)) {
    state.kind = PathKind::regular;
  } else if (S_ISLNK(status.st_mode)) {
    state.kind = PathKind::link;
    state.target = linktarget(path);
  } else {
    state.kind = PathKind::other;
    state.type = status.st_mode & S_IFMT;
  }
  return state;
}

Outcome notasread(const PathState& was, const PathState& now) {
  switch (now.kind) {
    case PathKind::missing:
      return {};
    case PathKind::regular:
      if (was.kind != PathKind::link) return {};
      return failure("is no longer a symbolic link to " + was.target + " as when it was read");
    case PathKind::other:
      return failure(std::string("has become ") + kindname(now.type) + " since it was read");
    case PathKind::link:
      break;
  }
  if (was.kind != PathKind::link) return failure("has become a symbolic link to " + now.target + " since it was read");
  if (now.target != was.target)
    return failure("links to " + now.target + " now, not to " + was.target + " as when it was read");
  // The save's files are made in the target's folder: without it, the
  // data goes nowhere it should.
  const std::string folder = folderof(now.target);
  struct stat status;
  if (stat(folder.c_str(), &status) != 0)
    return failure("links into " + folder + ", which cannot be reached (" + std::strerror(errno) + ")");
  if (!S_ISDIR(status.st_mode)) return failure("links into " + folder + ", which is not a folder");
  return {};
}
