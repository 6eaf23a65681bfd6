/*
 * Routes the store's opening and writing through the replaceable table fileops, which starts out
 * holding the system calls. identityat calls lstat directly, so a replaced table does not change
 * what it reports.
 */
#include "store/fileops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/retry.h"

namespace {

int systemopen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int systemrename2(const char* from, const char* to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// Offset 0 with length 0 covers the file from its start to its end.
int systemwriteback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

}  // namespace

const FileOps systemfileops = {systemopen, ::read, ::write,  ::fsync,       ::close,
                               ::unlink,   ::link, ::rename, systemrename2, systemwriteback};

FileIdentity identityof(const struct stat& status) {
  return {true, status.st_dev, status.st_ino, status.st_size,
          status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
}

FileIdentity identityat(const char* path) {
  struct stat status;
  // Any lstat failure, not just a missing file, gives exists false.
  return lstat(path, &status) == 0 ? identityof(status) : FileIdentity{};
}
FileOps fileops = systemfileops;

FileDescriptor openfile(const char* path, int flags, mode_t mode) {
  return FileDescriptor(retryeintr([&] { return fileops.open(path, flags, mode); }));
}

bool writeblocks(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t block = std::min(bytes.size(), FILEBLOCK);
    const ssize_t put = retryeintr([&] { return fileops.write(fd, bytes.data(), block); });
    // A write of 0 bytes sets no errno itself, so the caller would otherwise report a stale one.
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return false;
    // A short write is resumed: if 300000 bytes of a block were taken, the next write starts at
    // byte 300000.
    bytes.remove_prefix(std::size_t(put));
  }
  // The disk works on these bytes while the caller makes the next ones.
  // Where the hint fails, the file's fsync does all the work.
  fileops.writeback(fd);
  return true;
}
