// The file calls of the store, as a table a test can replace to make any
// one step fail or stop there (the program uses the system calls), and the
// one owner of a descriptor the store opens.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <utility>

struct FileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*unlink)(const char* path);
  int (*link)(const char* from, const char* to);
  int (*rename)(const char* from, const char* to);
  // renameat2 in the current directory: RENAME_EXCHANGE swaps the two
  // names, RENAME_NOREPLACE fails with EEXIST where to exists.
  int (*rename2)(const char* from, const char* to, unsigned flags);
  // Sets the disk to work on what was written to fd so far, without waiting
  // for it (sync_file_range); a hint, whose failure changes nothing.
  int (*writeback)(int fd);
};

extern FileOps fileops;
// The table of the real system calls, to put back after a test.
extern const FileOps systemfileops;

// Reads and writes go in blocks of this size: large enough to cost few
// calls, small enough that the kernel never has to find the pages of a
// whole large file at once.
constexpr std::size_t FILEBLOCK = std::size_t(1) << 20;

// A descriptor opened through fileops.open, closed through fileops.close
// when it goes, unless closed or released before.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) fileops.close(fd_);
    fd_ = fd;
  }
  // Closes the descriptor now: 0, or -1 with errno when the close failed
  // (the last writes then may not have reached the file).
  int close() { return fd_ < 0 ? 0 : fileops.close(release()); }

 private:
  int fd_ = -1;
};

// Which file a name held when it was looked at: the same file, unchanged,
// has the same device, inode, size and time of the last write (a rename
// changes the change time, so that cannot tell). exists is false where
// there was none.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0;  // nanoseconds
  bool operator==(const FileIdentity&) const = default;
};
struct stat;
FileIdentity identityof(const struct stat& status);
// The identity of the file at path now (not following a last link).
FileIdentity identityat(const char* path);

// Opens path through fileops.open, retrying on EINTR.
FileDescriptor openfile(const char* path, int flags, mode_t mode = 0);
// Writes all of the bytes, a block at a time, then sets the disk to work on
// them (writeback): the save hands its data over a block at a time, so that
// the fsync closing a large file waits for its last block only. False
// (errno set) when a write fails or writes nothing.
bool writeblocks(int fd, std::string_view bytes);
