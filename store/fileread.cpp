// Plain reads of the data file.
#include "store/fileread.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/retry.h"

namespace {

int notregular(const struct stat& status) { return S_ISDIR(status.st_mode) ? EISDIR : NOTREGULAR; }

// Opens path for reading, when it is a regular file.
StoreStep openregular(const std::string& path, FileDescriptor& file, struct stat& status, int& error,
                      bool nofollow = false) {
  // A FIFO or a device is not opened at all: opening one may wait, or act.
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    error = notregular(status);
    return StoreStep::open;
  }
  // Without waiting, should a FIFO have taken the name since.
  file = openfile(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (nofollow ? O_NOFOLLOW : 0));
  if (!file.valid() || fstat(file.get(), &status) != 0) {
    error = errno;
    return StoreStep::open;
  }
  if (!S_ISREG(status.st_mode)) {
    error = notregular(status);
    return StoreStep::open;
  }
  return StoreStep::none;
}

// Reads up to one block into room; the bytes read, 0 at the end, -1 on a
// failure.
ssize_t readblock(int fd, char* room, std::size_t size) {
  return retryeintr([&] { return fileops.read(fd, room, size); });
}

}  // namespace

StoreStep readwhole(const std::string& path, std::string& bytes, int& error, FileIdentity* read, bool nofollow) {
  bytes.clear();
  struct stat status;
  FileDescriptor file;
  if (const StoreStep step = openregular(path, file, status, error, nofollow); step != StoreStep::none) return step;
  if (read != nullptr) *read = identityof(status);
  // Room for the file, so that its end is seen without growing, and a
  // sixteenth more for the base a save makes anew in the same memory (pages
  // never written take none). A file that grows meanwhile is read to its end.
  bytes.reserve(std::size_t(status.st_size) / 16 * 17 + 17);
  for (;;) {
    const std::size_t used = bytes.size();
    if (bytes.capacity() == used) bytes.reserve(used + std::max(used / 2, FILEBLOCK));
    const std::size_t room = std::min(bytes.capacity() - used, FILEBLOCK);
    bytes.resize(used + room);
    const ssize_t got = readblock(file.get(), bytes.data() + used, room);
    bytes.resize(used + std::size_t(got > 0 ? got : 0));
    if (got == 0) return StoreStep::none;
    if (got < 0) {
      error = errno;
      return StoreStep::read;
    }
  }
}

StoreStep filematches(const std::string& path, std::string_view bytes, bool& same, int& error,
                      FileIdentity* read) {
  same = false;
  struct stat status;
  FileDescriptor file;
  if (const StoreStep step = openregular(path, file, status, error, true); step != StoreStep::none) return step;
  if (read != nullptr) *read = identityof(status);
  if (std::size_t(status.st_size) != bytes.size()) return StoreStep::none;
  std::string block(FILEBLOCK, '\0');
  std::size_t offset = 0;
  for (;;) {
    const ssize_t got = readblock(file.get(), block.data(), block.size());
    if (got < 0) {
      error = errno;
      return StoreStep::read;
    }
    if (got == 0) {
      same = offset == bytes.size();
      return StoreStep::none;
    }
    const std::size_t length = std::size_t(got);
    if (length > bytes.size() - offset || std::memcmp(block.data(), bytes.data() + offset, length) != 0)
      return StoreStep::none;
    offset += length;
  }
}

StoreStep takefile(const std::string& path, RecordRules& rules, int& error) {
  struct stat status;
  FileDescriptor file;
  if (const StoreStep step = openregular(path, file, status, error); step != StoreStep::none) return step;
  // A block behind what is left of the one before: the start of a record
  // the splitter needs more for, at most MAXREAD + 1 characters.
  const auto block = std::make_unique_for_overwrite<char[]>(MAXREAD + 1 + FILEBLOCK);
  RecordSplitter splitter;
  std::size_t kept = 0;
  for (;;) {
    const ssize_t got = readblock(file.get(), block.get() + kept, FILEBLOCK);
    if (got < 0) error = errno;
    const std::string_view bytes(block.get(), kept + std::size_t(got > 0 ? got : 0));
    const std::size_t used = rules.takeall(splitter, bytes, got <= 0);
    if (got <= 0) {
      rules.finish();
      return got == 0 ? StoreStep::none : StoreStep::read;
    }
    kept = bytes.size() - used;
    std::memmove(block.get(), block.get() + used, kept);
  }
}
