// The crash-safe replace: temporary file, sync, backup, rename.
#include "store/safereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

// Copies a file to a new one where the folder takes no hard links.
// 1 copied, 0 there is no file to copy, -1 failed (the copy removed).
int copyfile(const std::string& from, const std::string& to, const FileMode& mode) {
  FileDescriptor in = openfile(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (!in.valid()) return errno == ENOENT ? 0 : -1;
  FileDescriptor out = openfile(to.c_str(), NEWFILE, 0600);
  if (!out.valid()) return -1;
  std::string block(FILEBLOCK, '\0');
  bool ok = true;
  for (;;) {
    const ssize_t got = retryeintr([&] { return fileops.read(in.get(), block.data(), block.size()); });
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!(ok = writeblocks(out.get(), std::string_view(block.data(), std::size_t(got))))) break;
  }
  if (ok) setmode(out.get(), mode);
  if (ok && fileops.fsync(out.get()) != 0) ok = false;
  if (out.close() != 0) ok = false;
  if (!ok) fileops.unlink(to.c_str());
  return ok ? 1 : -1;
}

// The steps of replacekeepingbak, each undone when a later one fails.
class Replacement {
 public:
  Replacement(const std::string& path, const std::string& temporary, const std::string& bakpath,
              const FileMode& mode, StoreReport& report)
      : path_(path), tmppath_(temporary), bakpath_(bakpath), oldbakpath_(bakpath + ".old"), mode_(mode),
        report_(report) {}

  bool run() {
    // The older project.bak goes aside, so that a failure can bring it back.
    if (fileops.rename(bakpath_.c_str(), oldbakpath_.c_str()) == 0)
      oldbakaside_ = true;
    else if (errno != ENOENT)
      return fail(StoreStep::movebak, bakpath_);

    // project.bak becomes a second name of the data file (a copy where the
    // folder takes no links); there is none when there is no data file.
    if (fileops.link(path_.c_str(), bakpath_.c_str()) == 0) {
      madebak_ = true;
    } else if (errno != ENOENT) {
      const int copied = copyfile(path_, bakpath_, mode_);
      if (copied < 0) return fail(StoreStep::createbak, bakpath_);
      madebak_ = copied == 1;
    }

    if (fileops.rename(tmppath_.c_str(), path_.c_str()) != 0) return fail(StoreStep::rename, tmppath_);
    replaced_ = true;

    const std::string folder = folderof(path_);
    if (!syncfolder(folder)) return fail(StoreStep::syncfolder, folder);

    // Also clears one left by a save that was killed midway.
    fileops.unlink(oldbakpath_.c_str());
    return true;
  }

 private:
  bool fail(StoreStep step, const std::string& named) {
    notefailure(report_, step, named, errno);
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
    return false;
  }

  const std::string& path_;
  const std::string& tmppath_;
  const std::string& bakpath_;
  std::string oldbakpath_;
  FileMode mode_;
  StoreReport& report_;
  bool oldbakaside_ = false;
  bool madebak_ = false;
  bool replaced_ = false;
};

// Writes the bytes to the file just made at path, then its mode and a sync;
// on failure the file is removed.
StoreStep fillfile(FileDescriptor file, const std::string& path, std::string_view bytes, int& error,
                   const FileMode* mode) {
  if (!file.valid()) {
    error = errno;
    return StoreStep::open;
  }
  StoreStep failed = StoreStep::none;
  if (!writeblocks(file.get(), bytes)) {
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

}  // namespace

FileMode modeof(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return {mode_t(status.st_mode & 07777), status.st_gid};
  const mode_t mask = umask(0);
  umask(mask);
  return {mode_t(0666 & ~mask), gid_t(-1)};
}

StoreStep writefile(const std::string& path, std::string_view bytes, int& error, const FileMode* mode) {
  return fillfile(createfile(path), path, bytes, error, mode);
}

StoreStep writenewfile(const std::string& path, std::string_view bytes, int& error) {
  return fillfile(openfile(path.c_str(), NEWFILE, 0600), path, bytes, error, nullptr);
}

bool replacekeepingbak(const std::string& path, const std::string& temporary, const std::string& bakpath,
                       const FileMode& mode, StoreReport& report) {
  return Replacement(path, temporary, bakpath, mode, report).run();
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
  return file.valid() && fileops.fsync(file.get()) == 0;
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
