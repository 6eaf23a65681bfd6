// The project data file: loading with record checks, and the save that
// never leaves the folder without a complete project.dat. Nothing here
// writes to the screen: what happened goes into a StoreReport.
#include "store/datafile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "base/pathfolder.h"
#include "base/retry.h"
#include "store/datecolumns.h"
#include "store/datapaths.h"
#include "store/fileops.h"
#include "store/merge.h"
#include "store/prefault.h"
#include "store/recordreader.h"
#include "store/tasktexts.h"

char startstamp[18];
std::string_view basebytes;
bool datanotread = false;
const Project* openproject = nullptr;

namespace {

void addnote(StoreReport& report, std::string text, bool keywait = false) {
  report.notes.push_back({std::move(text), keywait});
}

// Notes the step that failed with its "*** ERROR *** ..." line, naming path.
void notefailure(StoreReport& report, StoreStep step, const std::string& path, int error) {
  struct Verb {
    StoreStep step;
    const char* verb;
  };
  static constexpr Verb verbs[] = {
      {StoreStep::open, "open"},     {StoreStep::read, "read"},         {StoreStep::write, "write"},
      {StoreStep::sync, "sync"},     {StoreStep::close, "close"},       {StoreStep::deletebak, "delete"},
      {StoreStep::createbak, "create"}, {StoreStep::rename, "rename"}, {StoreStep::syncfolder, "sync"},
  };
  const char* verb = "";
  for (const Verb& v : verbs)
    if (v.step == step) verb = v.verb;
  report.failed = step;
  report.error = error;
  addnote(report, std::string("*** ERROR *** Unable to ") + verb + " " + path + "\n");
}

// The same line with the system's reason: "... Unable to open PATH: Permission denied".
void notefailurewhy(StoreReport& report, StoreStep step, const std::string& path, int error) {
  notefailure(report, step, path, error);
  std::string& text = report.notes.back().text;
  text.pop_back();
  text += ": ";
  text += error == NOTREGULAR ? "Not a regular file" : std::strerror(error);
  text += '\n';
}

// ---------------------------------------------------------------- reading

constexpr std::size_t readblock = 1 << 20;

// A descriptor of fileops.open, closed with fileops.close.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) fileops.close(fd_);
  }
  int get() const { return fd_; }
  // The descriptor, no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) fileops.close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The state of a load: the project and task that following records belong to.
struct Loader {
  Project*& list;
  StoreReport& report;
  Project* project = nullptr;
  Project* lastproject = nullptr;
  Task* task = nullptr;
  // The current project's tasks in the order of their date records, added
  // in one go when the project is complete: a file in order costs O(n), a
  // file whose tasks were put out of order by hand O(n log n).
  std::vector<Task*> pending;

  Loader(Project*& projects, StoreReport& into) : list(projects), report(into) {
    for (lastproject = list; lastproject != nullptr && lastproject->next != nullptr;) lastproject = lastproject->next;
  }

  void finishproject() {
    if (project != nullptr) addtasks(project, pending);
    pending.clear();
  }

  void skip(const char* message, std::string_view record) {
    std::string text = message;
    text.append(record);
    text += "\nRecord skipped.\n\n";
    addnote(report, std::move(text));
    report.notes.back().recordstart = std::strlen(message);
    report.notes.back().recordlength = record.size();
    ++report.skipped;
  }

  void header(std::string_view record) {
    finishproject();
    Project* created = newprojectrecord();
    taketext(created->name, sizeof created->name, record.substr(1));
    created->prev = lastproject;
    if (lastproject != nullptr)
      lastproject->next = created;
    else
      list = created;
    lastproject = created;
    project = created;
    task = nullptr;
  }

  void dates(std::string_view record) {
    if (project == nullptr) return skip("Date record sfound before first project\n", record);
    if (record.size() < DATERECORD) return skip("Date record is too short\n", record);
    Task* created = newtaskrecord();
    takedates(*created, record);
    pending.push_back(created);
    task = created;
  }

  // A task or wait text: the rest of the record, for the current task.
  // The task points into the record: the bytes outlive the records.
  void text(std::string_view record, const char* noproject, const char* notask,
            void (*point)(Task*, std::string_view)) {
    if (project == nullptr) return skip(noproject, record);
    if (task == nullptr) return skip(notask, record);
    point(task, record.substr(1));
  }

  void take(std::string_view record) {
    switch (record.empty() ? '\0' : record[0]) {
      case 'h':
        return header(record);
      case 'd':
        return dates(record);
      case 't':
        return text(record, "Task record found before first project record\n",
                    "Task record found with no corresponding Date Record\n", pointdescription);
      case 'w':
        return text(record, "Wait record found before first project record\n",
                    "Wait record found with no corresponding Date Record\n", pointwaitingfor);
      default:
        return skip("Invalid record type\n", record);
    }
  }
};

// ---------------------------------------------------------------- writing

// Writes all of the bytes; false when a write fails or writes nothing.
bool writeall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = retryeintr([&] { return fileops.write(fd, bytes.data(), bytes.size()); });
    if (put <= 0) return false;
    bytes.remove_prefix(std::size_t(put));
  }
  return true;
}

void appendline(std::string& out, char kind, std::string_view text) {
  out += kind;
  out.append(text);
  out += '\n';
}

// Makes a new file at path for writing, private to the user: whatever was
// there (a leftover, or a link planted in its place) is removed first, and
// the file is created only where nothing is, never through a link.
int createfile(const std::string& path) {
  fileops.unlink(path.c_str());
  return retryeintr(
      [&] { return fileops.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
}

// The mode and group a new file takes before it replaces another.
struct FileMode {
  mode_t mode;
  gid_t group;  // (gid_t)-1: keep the file's own
};

// The mode and group of the file at path, or, when there is none, the mode
// a new file gets by the umask.
FileMode modeof(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return {mode_t(status.st_mode & 07777), status.st_gid};
  const mode_t mask = umask(0);
  umask(mask);
  return {mode_t(0666 & ~mask), gid_t(-1)};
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

// Writes the bytes to a new file at path and syncs it; with mode, the file
// takes it before it is synced, else it stays private. On failure the file
// is removed and the failed step given, with its error number.
StoreStep writefile(const std::string& path, std::string_view bytes, int& error, const FileMode* mode = nullptr) {
  const int fd = createfile(path);
  if (fd < 0) {
    error = errno;
    return StoreStep::open;
  }
  StoreStep failed = StoreStep::none;
  if (!writeall(fd, bytes)) {
    failed = StoreStep::write;
  } else {
    if (mode != nullptr) setmode(fd, *mode);
    if (fileops.fsync(fd) != 0) failed = StoreStep::sync;
  }
  if (failed != StoreStep::none) error = errno;
  if (fileops.close(fd) != 0 && failed == StoreStep::none) {
    failed = StoreStep::close;
    error = errno;
  }
  if (failed != StoreStep::none) fileops.unlink(path.c_str());
  return failed;
}

// Copies project.dat to project.bak where the folder takes no hard links.
// 1 copied, 0 there is no project.dat, -1 failed.
int copyfile(const std::string& from, const std::string& to, const FileMode& mode) {
  const int in = retryeintr([&] { return fileops.open(from.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (in < 0) return errno == ENOENT ? 0 : -1;
  const int out = retryeintr(
      [&] { return fileops.open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
  if (out < 0) {
    fileops.close(in);
    return -1;
  }
  std::vector<char> block(readblock);
  bool ok = true;
  for (;;) {
    const ssize_t got = retryeintr([&] { return fileops.read(in, block.data(), block.size()); });
    if (got < 0) ok = false;
    if (got <= 0 || !ok) break;
    ok = writeall(out, std::string_view(block.data(), std::size_t(got)));
    if (!ok) break;
  }
  fileops.close(in);
  if (ok) setmode(out, mode);
  if (ok && fileops.fsync(out) != 0) ok = false;
  if (fileops.close(out) != 0) ok = false;
  if (!ok) fileops.unlink(to.c_str());
  return ok ? 1 : -1;
}

bool syncfolder(const std::string& folder) {
  const int fd = retryeintr([&] { return fileops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return false;
  const bool ok = fileops.fsync(fd) == 0;
  fileops.close(fd);
  return ok;
}

// The steps of a save after project.tmp is written, each undone when a
// later one fails, so that a failed save leaves the data file and
// project.bak as they were. The older project.bak is kept aside (as
// project.bak.old) until the new data file is in place, then deleted.
class Replacement {
 public:
  Replacement(const std::string& path, const std::string& temporary, const FileMode& mode, StoreReport& report)
      : path_(path), tmppath_(temporary), oldbakpath_(bakpath + ".old"), folder_(folderof(path)), mode_(mode),
        report_(report) {}

  bool run() {
    // Delete project.bak: moved aside so that a failure can bring it back.
    if (fileops.rename(bakpath.c_str(), oldbakpath_.c_str()) == 0)
      oldbakaside_ = true;
    else if (errno != ENOENT)
      return fail(StoreStep::deletebak, bakpath);

    // project.bak becomes a second name of the data file (a copy where the
    // folder takes no links); there is none when there is no data file.
    if (fileops.link(path_.c_str(), bakpath.c_str()) == 0) {
      madebak_ = true;
    } else if (errno != ENOENT) {
      const int copied = copyfile(path_, bakpath, mode_);
      if (copied < 0) return fail(StoreStep::createbak, bakpath);
      madebak_ = copied == 1;
    }

    if (fileops.rename(tmppath_.c_str(), path_.c_str()) != 0) return fail(StoreStep::rename, tmppath_);
    replaced_ = true;

    if (!syncfolder(folder_)) return fail(StoreStep::syncfolder, folder_);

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
        fileops.rename(bakpath.c_str(), path_.c_str());
      else
        fileops.unlink(path_.c_str());
    } else {
      fileops.unlink(tmppath_.c_str());
      if (madebak_) fileops.unlink(bakpath.c_str());
    }
    if (oldbakaside_) fileops.rename(oldbakpath_.c_str(), bakpath.c_str());
    return false;
  }

  const std::string& path_;
  const std::string& tmppath_;
  std::string oldbakpath_;
  std::string folder_;
  FileMode mode_;
  StoreReport& report_;
  bool oldbakaside_ = false;
  bool madebak_ = false;
  bool replaced_ = false;
};


// The file a data path names: itself, or what its chain of symbolic links
// leads to (a link that points nowhere leads to the name it points to).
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

// The data in memory to savpath, by way of a new temporary file: it stays
// private (0600) like the hang-up copy. False when it failed (noted).
bool writecopy(StoreReport& report) {
  const std::string bytes = formatrecords(projectlist, basebytes.size());
  int error = 0;
  const StoreStep step = writefile(tmppath, bytes, error);
  if (step != StoreStep::none) {
    notefailure(report, step, tmppath, error);
    return false;
  }
  if (fileops.rename(tmppath.c_str(), savpath.c_str()) != 0) {
    notefailure(report, StoreStep::rename, tmppath, errno);
    fileops.unlink(tmppath.c_str());
    return false;
  }
  syncfolder(folderof(savpath));
  return true;
}

void notesavcopy(StoreReport& report, const std::string& path) {
  report.notes.push_back({"Saves go to " + savpath + ", so that " + path + " is not replaced.\n", false, true});
}

// A save of a run that could not read the data file: the data goes to
// savpath, and the note says where.
void savecopy(StoreReport& report, const std::string& path) {
  if (writecopy(report))
    addnote(report, "*** WARNING *** " + path + " was not read whole: the data is written to " + savpath +
                        " instead\n");
}

// Reads the data file again before it is replaced: when it is not the base
// any more, another program or machine saved since, and its records are
// merged into projectlist, whose new base they are. A file gone missing is
// no change. False when the file cannot be read: the save must not go on.
bool mergeifchanged(const std::string& path, StoreReport& report) {
  std::string ondisk;
  int error = 0;
  bool same = false;
  // Compared first; read whole only when it differs.
  StoreStep step = filematches(path, basebytes, same, error);
  if (step == StoreStep::none && !same) step = readwhole(path, ondisk, error);
  if (step == StoreStep::open && error == ENOENT) return true;
  if (step != StoreStep::none) {
    notefailurewhy(report, StoreStep::read, path, error);
    return false;
  }
  if (same || ondisk == basebytes) return true;
  StoreReport ignored;  // the file's bad records are dropped, as a load would skip them
  Project* theirs = nullptr;
  Project* base = nullptr;
  const std::string_view held = holdfilebytes(std::move(ondisk));
  takerecords(held, theirs, ignored);
  takerecords(basebytes, base, ignored);
  projectlist = mergeprojects(base, projectlist, theirs, openproject);
  // The data holds the file's changes now: were this save to fail, the next
  // one must not count them as this planner's own additions again.
  basebytes = held;
  report.merged = true;
  return true;
}

}  // namespace

namespace {

// Opens path for reading, when it is a regular file.
StoreStep openregular(const std::string& path, FileDescriptor& file, struct stat& status, int& error) {
  // A FIFO or a device is not opened at all: opening one may wait, or act.
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? EISDIR : NOTREGULAR;
    return StoreStep::open;
  }
  // Without waiting, should a FIFO have taken the name since.
  file.reset(retryeintr([&] { return fileops.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0); }));
  if (file.get() < 0 || fstat(file.get(), &status) != 0) {
    error = errno;
    return StoreStep::open;
  }
  if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? EISDIR : NOTREGULAR;
    return StoreStep::open;
  }
  return StoreStep::none;
}

// Room for the whole of a regular file and one byte more, so that its end
// is seen without growing the buffer.
std::size_t firstreadsize(const struct stat& status) {
  return status.st_size > 0 ? std::size_t(status.st_size) + 1 : readblock;
}

// Reads the file into bytes, which room(size) makes at least size bytes
// long and which is cut to what was read.
template <typename Room, typename Cut>
StoreStep readall(int fd, std::size_t size, Room room, Cut cut, int& error) {
  std::size_t used = 0;
  for (;;) {
    if (used == size) size += std::max(size, readblock);
    char* const data = room(size);
    const ssize_t got = retryeintr([&] { return fileops.read(fd, data + used, size - used); });
    if (got <= 0) {
      cut(used);
      if (got == 0) return StoreStep::none;
      error = errno;
      return StoreStep::read;
    }
    used += std::size_t(got);
  }
}

}  // namespace

// Read in small blocks, each compared with its part of bytes, and only while
// it matches: a large file that did not change costs neither memory of its
// size nor the page faults of such memory, whatever its size.
StoreStep filematches(const std::string& path, std::string_view bytes, bool& same, int& error) {
  same = false;
  struct stat status;
  FileDescriptor file(-1);
  if (const StoreStep step = openregular(path, file, status, error); step != StoreStep::none) return step;
  if (std::size_t(status.st_size) != bytes.size()) return StoreStep::none;
  constexpr std::size_t compareblock = 256 * 1024;  // read and compared while it is in the cache
  std::vector<char> block(compareblock);
  std::size_t offset = 0;
  for (;;) {
    const ssize_t got = retryeintr([&] { return fileops.read(file.get(), block.data(), block.size()); });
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

StoreStep readwhole(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();
  struct stat status;
  FileDescriptor file(-1);
  if (const StoreStep step = openregular(path, file, status, error); step != StoreStep::none) return step;
  const auto room = [&](std::size_t size) {
    if (size > bytes.capacity()) {
      bytes.reserve(size);
      prefault(bytes.data() + bytes.size(), size - bytes.size());
    }
    bytes.resize(size);
    return bytes.data();
  };
  return readall(file.get(), firstreadsize(status), room, [&](std::size_t used) { bytes.resize(used); },
                 error);
}

namespace {

// The guard of a mapped file against its being cut short. A read of a page
// past the file's new end faults (SIGBUS); the handler puts zeros in place
// of the mapping from that page on and notes the cut, and the read goes on.
// Nothing else in the program maps files, so any other SIGBUS is handled as
// it was before.
std::atomic<char*> guardedstart{nullptr};
std::atomic<std::size_t> guardedsize{0};
volatile std::sig_atomic_t guardedcut = 0;
struct sigaction beforeguard;
volatile std::sig_atomic_t guardinstalled = 0;
std::uintptr_t pagesize = 4096;

void onbus(int signal, siginfo_t* info, void*) {
  char* const start = guardedstart.load();
  char* const at = static_cast<char*>(info->si_addr);
  if (info->si_code > 0 && start != nullptr && at >= start && at < start + guardedsize.load()) {
    char* const page = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(pagesize - 1));
    const std::size_t rest = std::size_t(start + guardedsize.load() - page);
    if (mmap(page, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      guardedcut = 1;
      return;  // the read is made again, of zeros
    }
  }
  // Not a cut of the guarded mapping: as without the guard. A fault comes
  // again when the read is made again; a signal sent is sent again.
  sigaction(SIGBUS, &beforeguard, nullptr);
  guardinstalled = 0;
  if (info->si_code <= 0) raise(signal);
}

void guard(void* start, std::size_t size) {
  if (!guardinstalled) {
    pagesize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onbus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    guardinstalled = sigaction(SIGBUS, &action, &beforeguard) == 0 ? 1 : 0;
  }
  guardedcut = 0;
  guardedsize = size;
  guardedstart = static_cast<char*>(start);
}

void unguard(void* start) {
  if (guardedstart.load() != start) return;
  guardedstart = nullptr;
  guardedcut = 0;
}

bool guardcut(void* start) { return guardedstart.load() == start && guardedcut != 0; }

}  // namespace

FileBytes::~FileBytes() { release(); }

FileBytes::FileBytes(FileBytes&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      mapsize_(std::exchange(other.mapsize_, 0)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      file_(std::exchange(other.file_, -1)),
      changetime_(other.changetime_) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    release();
    map_ = std::exchange(other.map_, nullptr);
    mapsize_ = std::exchange(other.mapsize_, 0);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
    file_ = std::exchange(other.file_, -1);
    changetime_ = other.changetime_;
  }
  return *this;
}

void FileBytes::release() {
  if (mapped_) unguard(map_);
  if (map_ != nullptr) munmap(map_, mapsize_);
  if (file_ >= 0) fileops.close(file_);
  map_ = nullptr;
  mapsize_ = size_ = 0;
  mapped_ = false;
  file_ = -1;
}

bool FileBytes::changed() const {
  if (!mapped_) return false;
  if (guardcut(map_)) return true;
  struct stat status;
  if (fstat(file_, &status) != 0) return true;
  return std::size_t(status.st_size) != size_ || status.st_ctim.tv_sec != changetime_.tv_sec ||
         status.st_ctim.tv_nsec != changetime_.tv_nsec;
}

namespace {

// The room grows in steps of 2 MB at least.
constexpr std::size_t roomstep = std::size_t(2) << 20;

std::size_t roundtostep(std::size_t size) { return (size + roomstep - 1) & ~(roomstep - 1); }

}  // namespace

char* FileBytes::room(std::size_t size) {
  if (size <= mapsize_) return static_cast<char*>(map_);
  const std::size_t wanted = roundtostep(size);
  void* grown = map_ == nullptr ? mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : mremap(map_, mapsize_, wanted, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) throw std::bad_alloc();
  map_ = grown;
  mapsize_ = wanted;
  prefault(map_, size);
  return static_cast<char*>(map_);
}

StoreStep readwhole(const std::string& path, FileBytes& bytes, int& error) {
  bytes.release();
  struct stat status;
  FileDescriptor file(-1);
  if (const StoreStep step = openregular(path, file, status, error); step != StoreStep::none) return step;
  return readall(
      file.get(), firstreadsize(status), [&](std::size_t size) { return bytes.room(size); },
      [&](std::size_t used) { bytes.size_ = used; }, error);
}

StoreStep mapwhole(const std::string& path, FileBytes& bytes, int& error) {
  bytes.release();
  struct stat status;
  FileDescriptor file(-1);
  if (const StoreStep step = openregular(path, file, status, error); step != StoreStep::none) return step;
  if (status.st_size == 0) return StoreStep::none;
  const auto size = std::size_t(status.st_size);
  // Every page mapped at once, rather than a fault for each at its first read.
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
  if (map == MAP_FAILED) return readwhole(path, bytes, error);  // a file system that maps no files
  bytes.map_ = map;
  bytes.mapsize_ = size;
  bytes.size_ = size;
  bytes.mapped_ = true;
  bytes.file_ = file.release();
  bytes.changetime_ = status.st_ctim;
  guard(map, size);
  return StoreStep::none;
}

namespace {

// The records of bytes that start with a 'd', a task each: about as many
// tasks as a load of them makes.
std::size_t countdaterecords(std::string_view bytes) {
  const char* const p = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t count = size != 0 && p[0] == 'd' ? 1 : 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // A line end followed by a 'd', 16 places at a time: each match takes one
  // from a byte of sums (a match is -1), and the bytes are added up before
  // any can wrap.
  const __m128i end = _mm_set1_epi8('\n'), date = _mm_set1_epi8('d'), zero = _mm_setzero_si128();
  while (i + 17 <= size) {
    __m128i sums = zero;
    for (int round = 0; round < 255 && i + 17 <= size; ++round, i += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      sums = _mm_sub_epi8(sums, _mm_and_si128(_mm_cmpeq_epi8(here, end), _mm_cmpeq_epi8(next, date)));
    }
    const __m128i total = _mm_sad_epu8(sums, zero);
    count += std::size_t(_mm_cvtsi128_si32(total)) + std::size_t(_mm_extract_epi16(total, 4));
  }
#endif
  for (; i + 1 < size; ++i) count += p[i] == '\n' && p[i + 1] == 'd';
  return count;
}

}  // namespace

void takerecords(std::string_view bytes, Project*& list, StoreReport& report) {
  // Below a block's worth the records' room is taken as it is needed.
  // Never more than the tasks bytes of that size can hold: a date record
  // shorter than DATERECORD is skipped, and a file of short lines beginning
  // with a 'd' must not take memory many times its size.
  if (bytes.size() >= (std::size_t(4) << 20))
    reservetasks(std::min(countdaterecords(bytes), bytes.size() / (DATERECORD + 1)));
  RecordReader reader(bytes);
  Loader loader(list, report);
  std::string_view record;
  while (reader.next(record)) loader.take(record);
  loader.finishproject();
}

namespace {

// After the notes of skipped records, one key wait for all of them.
void noteskipped(StoreReport& report) {
  if (report.skipped != 0) addnote(report, "Press any key to continue.", true);
}

// A load starts from nothing: no records, no base, no bytes held for them.
void startload() {
  clearprojects();
  basebytes = {};
  releasefilebytes();
  changed = 0;
  datanotread = false;
}

}  // namespace

StoreReport loadfile(const std::string& path) {
  startload();
  StoreReport report;
  std::string bytes;
  int error = 0;
  const StoreStep step = readwhole(path, bytes, error);
  if (step == StoreStep::open) {
    // A file that is there but cannot be read must not be replaced by the
    // little this run will have: saves go to savpath.
    if (error == ENOENT) {
      notefailure(report, step, path, error);
    } else {
      notefailurewhy(report, step, path, error);
      notesavcopy(report, path);
      datanotread = true;
    }
    addnote(report, "Press any key to continue without prior data", true);
    return report;
  }
  const std::string_view held = holdfilebytes(std::move(bytes));
  takerecords(held, projectlist, report);
  if (step == StoreStep::read) {
    // What was read is kept, but the file is not whole: say so.
    notefailurewhy(report, step, path, error);
    notesavcopy(report, path);
    datanotread = true;
    addnote(report, "Press any key to continue.", true);
  } else {
    basebytes = held;
  }
  noteskipped(report);
  return report;
}

StoreReport loadfrom(std::string bytes) {
  startload();
  StoreReport report;
  basebytes = holdfilebytes(std::move(bytes));
  takerecords(basebytes, projectlist, report);
  noteskipped(report);
  return report;
}

namespace {

// The longest lines of a project and of a task in the data file's text.
constexpr std::size_t longestproject = 1 + 39 + 1;
constexpr std::size_t longesttask = 1 + 40 + 2 + 1 + 2 * (1 + TASKTEXTMAX + 1);

// Writes a text line of a task when the file has it; with point, the task's
// text then points at it there, or at blanks where the file leaves it out.
template <bool point>
void appendtext(std::string& out, char kind, std::string_view text, const char*& bytes) {
  if (blankonly(text)) {
    if constexpr (point) bytes = programblanks();
    return;
  }
  appendline(out, kind, text);
  if constexpr (point) bytes = out.data() + out.size() - 1 - text.size();
}

// A text pointed into room that moved to moved, to the same place there.
void movetext(const char*& bytes, std::uintptr_t room, std::size_t size, const char* moved) {
  const auto at = reinterpret_cast<std::uintptr_t>(bytes);
  if (at >= room && at - room <= size) bytes = moved + (at - room);
}

// Makes room for lines of length in out. With point, the texts of the
// tasks of list written so far point into out: where out has to move, they
// are moved with it (the others point elsewhere).
template <bool point, typename List>
void roomfor(std::string& out, List* list, std::size_t length) {
  if (out.capacity() - out.size() >= length) return;
  const auto room = reinterpret_cast<std::uintptr_t>(out.data());
  const std::size_t size = out.size();
  out.reserve(std::max(2 * out.capacity(), out.size() + length));
  if constexpr (point) {
    for (List* project = list; project != nullptr; project = project->next) {
      for (Task* task = project->tasks; task != nullptr; task = task->next) {
        movetext(task->descriptionbytes, room, size, out.data());
        movetext(task->waitingforbytes, room, size, out.data());
      }
    }
  }
}

// The text of the projects of list, appended to out.
template <bool point, typename List>
void appendrecords(std::string& out, List* list) {
  for (List* project = list; project != nullptr; project = project->next) {
    roomfor<point>(out, list, longestproject);
    appendline(out, 'h', projectname(project));
    for (auto* task = project->tasks; task != nullptr; task = task->next) {
      roomfor<point>(out, list, longesttask);
      out += 'd';
      appenddatecolumns(out, *task);
      out += '\n';
      const char* description = task->descriptionbytes;
      const char* waitingfor = task->waitingforbytes;
      appendtext<point>(out, 't', taskdescription(task), description);
      appendtext<point>(out, 'w', taskwaitingfor(task), waitingfor);
      if constexpr (point) {
        task->descriptionbytes = description;
        task->waitingforbytes = waitingfor;
      }
    }
  }
}

// Made in one piece, with room for what the run added: a large text grown
// step by step is copied at each step, each time into memory new to the
// process, a page fault per page.
void roomfortext(std::string& out, std::size_t expected) {
  if (expected == 0) return;
  out.reserve(expected + expected / 16 + 4096);
  prefault(out.data(), expected);
}

}  // namespace

std::string formatrecords(const Project* list, std::size_t expected) {
  std::string out;
  roomfortext(out, expected);
  appendrecords<false>(out, list);
  return out;
}

std::string_view formatandpoint(Project* list, std::size_t expected) {
  std::string& out = holdnewbytes();
  roomfortext(out, expected);
  appendrecords<true>(out, list);
  return out;
}

StoreReport savefile(const std::string& path) {
  StoreReport report;
  if (datanotread) {
    savecopy(report, path);
    return report;
  }
  const std::string target = linktarget(path);
  if (!mergeifchanged(target, report)) return report;

  // The text first: running out of memory leaves no file behind. The
  // texts point into it from now on, held whether the save succeeds or not,
  // and no longer into the bytes held before, which can go but the base.
  const std::string_view bytes = formatandpoint(projectlist, basebytes.size());
  releasefilebytes(basebytes, bytes);
  const std::string temporary = target == path ? tmppath : folderof(target) + "/project.tmp";
  const FileMode mode = modeof(target);
  int error = 0;
  const StoreStep step = writefile(temporary, bytes, error, &mode);
  if (step != StoreStep::none) {
    notefailure(report, step, temporary, error);
    return report;
  }
  if (Replacement(target, temporary, mode, report).run()) {
    // The bytes written are the base now: the older ones can go.
    basebytes = bytes;
    releasefilebytes(basebytes);
  }
  return report;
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

// Runs after the terminal went away: no notes, and no exit of its own.
int savehangup() try {
  if (changed == 0) return 1;
  StoreReport ignored;
  return writecopy(ignored) ? 1 : 0;
} catch (const std::bad_alloc&) {
  fileops.unlink(tmppath.c_str());
  return 0;
}
