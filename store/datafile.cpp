// The project data file: loading with record checks, and the save that
// never leaves the folder without a complete project.dat.
#include "store/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "calendar/clock.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/output.h"
#include "store/fileops.h"
#include "store/records.h"

std::string datpath;
std::string tmppath;
std::string bakpath;
std::string savpath;
char startstamp[18];

namespace {

// ---------------------------------------------------------------- paths

void buildpath(const char* variable, const char* filename, std::string& result, bool report) {
  const char* value = std::getenv(variable);
  if (value == nullptr) {
    if (report) std::fprintf(stderr, "makename:  %s -- Environmnent variable not set\n", variable);
    result.clear();
  } else {
    result = value;
    addbackslash(result);
  }
  result += filename;
}

// The folder that holds path, for syncing it after a rename.
std::string folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// ---------------------------------------------------------------- reading

// Longest record one read takes; the rest of a longer line is read next as
// a record of its own.
constexpr std::size_t maxread = 179;
constexpr std::size_t readblock = 1 << 20;

// Reads a file in large blocks and hands out its records. A line ends with
// LF or CR LF; the line end is counted as the one character it was on the
// old system, so a file with CR LF reads exactly as the same file with LF.
class RecordReader {
 public:
  // The buffer is not cleared first: only what read() filled is looked at.
  explicit RecordReader(int fd)
      : fd_(fd), size_(readblock + 2 * maxread), buffer_(std::make_unique_for_overwrite<char[]>(size_)) {}

  // False at the end of the file (or when reading fails).
  bool next(char (&record)[maxread + 1], std::size_t& length) {
    fill();
    if (pos_ == end_) return false;
    const char* start = buffer_.get() + pos_;
    const std::size_t available = end_ - pos_;
    // A line end within reach: at most maxread characters before an LF, or
    // maxread - 1 before a CR LF.
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', std::min(available, maxread + 1)));
    std::size_t take, consumed;
    if (lf != nullptr && lf > start && lf[-1] == '\r') {
      take = std::size_t(lf - start) - 1;
      consumed = take + 2;
    } else if (lf != nullptr && std::size_t(lf - start) < maxread) {
      take = std::size_t(lf - start);
      consumed = take + 1;
    } else {
      // No line end within maxread characters: the first maxread form a
      // record of their own and the rest is read next.
      take = consumed = std::min(available, maxread);
    }
    std::memcpy(record, start, take);
    record[take] = '\0';
    length = take;
    pos_ += consumed;
    return true;
  }

  bool failed() const { return failed_; }

 private:
  // Keeps at least one whole record (and a CR LF after it) in the buffer.
  void fill() {
    if (end_ - pos_ > maxread + 1 || eof_) return;
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    while (!eof_ && end_ <= maxread + 1) {
      const ssize_t got = ::read(fd_, buffer_.get() + end_, size_ - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed_ = true;
      if (got <= 0) {
        eof_ = true;
        break;
      }
      end_ += std::size_t(got);
    }
  }

  int fd_;
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

void copytext(char* field, std::size_t size, const char* text, std::size_t length) {
  if (length > size - 1) length = size - 1;
  std::memcpy(field, text, length);
  field[length] = '\0';
}

void copydate(char (&date)[9], const char* columns) {
  std::memcpy(date, columns, 8);
  date[8] = '\0';
}

int16_t flagvalue(char c) { return int16_t(static_cast<unsigned char>(c) - '0'); }

// The state of a load: the project and task that following records belong to.
struct Loader {
  Project* project = nullptr;
  Project* lastproject = nullptr;
  Task* task = nullptr;
  bool skipped = false;
  // The current project's tasks in the order of their date records, added
  // in one go when the project is complete: a file in order costs O(n), a
  // file whose tasks were put out of order by hand O(n log n).
  std::vector<Task*> pending;

  void finishproject() {
    if (project != nullptr) addtasks(project, pending);
    pending.clear();
  }

  void report(const char* message, std::string_view record) {
    conwrite(message);
    conwrite(record);
    conwrite("\nRecord skipped.\n\n");
    skipped = true;
  }

  void header(const char* record, std::size_t length) {
    finishproject();
    Project* created = newprojectrecord();
    copytext(created->name, sizeof created->name, record + 1, length - 1);
    created->prev = lastproject;
    if (lastproject != nullptr)
      lastproject->next = created;
    else
      projectlist = created;
    lastproject = created;
    project = created;
    task = nullptr;
  }

  void dates(const char* record, std::size_t length) {
    if (project == nullptr) return report("Date record sfound before first project\n", {record, length});
    if (length < 43) return report("Date record is too short\n", {record, length});
    Task* created = newtaskrecord();
    copydate(created->started, record + 1);
    copydate(created->ended, record + 9);
    copydate(created->curdue, record + 17);
    copydate(created->schedstart, record + 25);
    copydate(created->origdue, record + 33);
    created->milestone = flagvalue(record[41]);
    created->critical = flagvalue(record[42]);
    pending.push_back(created);
    task = created;
  }

  // A task or wait text: the rest of the record, for the current task.
  void text(const char* record, std::size_t length, const char* noproject, const char* notask,
            char (Task::*field)[60]) {
    if (project == nullptr) return report(noproject, {record, length});
    if (task == nullptr) return report(notask, {record, length});
    copytext(task->*field, sizeof(task->*field), record + 1, length - 1);
  }

  void take(const char* record, std::size_t length) {
    switch (length == 0 ? '\0' : record[0]) {
      case 'h':
        return header(record, length);
      case 'd':
        return dates(record, length);
      case 't':
        return text(record, length, "Task record found before first project record\n",
                    "Task record found with no corresponding Date Record\n", &Task::description);
      case 'w':
        return text(record, length, "Wait record found before first project record\n",
                    "Wait record found with no corresponding Date Record\n", &Task::waitingfor);
      default:
        return report("Invalid record type\n", {record, length});
    }
  }
};

// ---------------------------------------------------------------- writing

constexpr std::size_t writeblock = 1 << 20;

// Collects the records in one large buffer and writes it out in blocks.
class RecordWriter {
 public:
  RecordWriter() { buffer_.reserve(writeblock + 256); }
  void attach(int fd) { fd_ = fd; }

  void line(char kind, const char* text, std::size_t size) {
    buffer_ += kind;
    buffer_.append(text, strnlen(text, size));
    buffer_ += '\n';
    if (buffer_.size() >= writeblock) flush();
  }

  void dates(const Task& task) {
    buffer_ += 'd';
    buffer_.append(task.started, 8);
    buffer_.append(task.ended, 8);
    buffer_.append(task.curdue, 8);
    buffer_.append(task.schedstart, 8);
    buffer_.append(task.origdue, 8);
    buffer_ += task.milestone != 0 ? '1' : '0';
    buffer_ += task.critical != 0 ? '1' : '0';
    buffer_ += '\n';
  }

  // Writes what is buffered; false once any write has failed.
  bool flush() {
    std::size_t done = 0;
    while (ok_ && done < buffer_.size()) {
      const ssize_t put = fileops.write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok_ = false;
        break;
      }
      done += std::size_t(put);
    }
    buffer_.clear();
    return ok_;
  }

 private:
  int fd_ = -1;
  std::string buffer_;
  bool ok_ = true;
};

// A text made of blanks only was left empty in a form and is not written;
// an empty text (read without its record) is written as the lone letter.
bool blankonly(const char* text) {
  if (text[0] == '\0') return false;
  for (; *text != '\0'; ++text)
    if (*text != ' ') return false;
  return true;
}

bool writerecords(RecordWriter& writer) {
  for (const Project* project = projectlist; project != nullptr; project = project->next) {
    writer.line('h', project->name, sizeof project->name);
    for (const Task* task = project->tasks; task != nullptr; task = task->next) {
      writer.dates(*task);
      if (!blankonly(task->description)) writer.line('t', task->description, sizeof task->description);
      if (!blankonly(task->waitingfor)) writer.line('w', task->waitingfor, sizeof task->waitingfor);
    }
  }
  return writer.flush();
}

int createfile(const std::string& path, int flags) {
  int fd;
  do fd = fileops.open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes the records to a new file at path and syncs it. On failure the
// message names the step, and the file is removed.
bool writefile(const std::string& path, bool show) {
  RecordWriter writer;  // its buffer first: running out of memory leaves no file behind
  const int fd = createfile(path, O_TRUNC);
  if (fd < 0) {
    if (show) conprintf("*** ERROR *** Unable to open %s\n", path.c_str());
    return false;
  }
  const char* failure = nullptr;
  writer.attach(fd);
  if (!writerecords(writer))
    failure = "*** ERROR *** Unable to write %s\n";
  else if (fileops.fsync(fd) != 0)
    failure = "*** ERROR *** Unable to sync %s\n";
  if (fileops.close(fd) != 0 && failure == nullptr) failure = "*** ERROR *** Unable to close %s\n";
  if (failure == nullptr) return true;
  if (show) conprintf(failure, path.c_str());
  fileops.unlink(path.c_str());
  return false;
}

// Copies project.dat to project.bak where the folder takes no hard links.
// 1 copied, 0 there is no project.dat, -1 failed.
int copyfile(const std::string& from, const std::string& to) {
  const int in = fileops.open(from.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return errno == ENOENT ? 0 : -1;
  const int out = createfile(to, O_EXCL);
  if (out < 0) {
    fileops.close(in);
    return -1;
  }
  std::vector<char> block(writeblock);
  bool ok = true;
  for (;;) {
    const ssize_t got = fileops.read(in, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = fileops.write(out, block.data() + done, std::size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ok = false;
      else done += put;
    }
    if (!ok) break;
  }
  fileops.close(in);
  if (ok && fileops.fsync(out) != 0) ok = false;
  if (fileops.close(out) != 0) ok = false;
  if (!ok) fileops.unlink(to.c_str());
  return ok ? 1 : -1;
}

bool syncfolder(const std::string& folder) {
  const int fd = fileops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = fileops.fsync(fd) == 0;
  fileops.close(fd);
  return ok;
}

// The steps of a save after project.tmp is written, each undone when a
// later one fails, so that a failed save leaves project.dat and project.bak
// as they were. The older project.bak is kept aside (as project.bak.old)
// until the new project.dat is in place, then deleted.
class Replacement {
 public:
  Replacement() : oldbakpath_(bakpath + ".old"), folder_(folderof(datpath)) {}

  bool run() {
    // Delete project.bak: moved aside so that a failure can bring it back.
    if (fileops.rename(bakpath.c_str(), oldbakpath_.c_str()) == 0)
      oldbakaside_ = true;
    else if (errno != ENOENT)
      return fail("*** ERROR *** Unable to delete %s\n", bakpath);

    // project.bak becomes a second name of project.dat (a copy where the
    // folder takes no links); there is none when there is no project.dat.
    if (fileops.link(datpath.c_str(), bakpath.c_str()) == 0) {
      madebak_ = true;
    } else if (errno != ENOENT) {
      const int copied = copyfile(datpath, bakpath);
      if (copied < 0) return fail("*** ERROR *** Unable to create %s\n", bakpath);
      madebak_ = copied == 1;
    }

    if (fileops.rename(tmppath.c_str(), datpath.c_str()) != 0)
      return fail("*** ERROR *** Unable to rename %s\n", tmppath);
    replaced_ = true;

    if (!syncfolder(folder_)) return fail("*** ERROR *** Unable to sync %s\n", folder_);

    // Also clears one left by a save that was killed midway.
    fileops.unlink(oldbakpath_.c_str());
    return true;
  }

 private:
  bool fail(const char* message, const std::string& path) {
    conprintf(message, path.c_str());
    if (replaced_) {
      // Bring the previous project.dat back under its name.
      if (madebak_)
        fileops.rename(bakpath.c_str(), datpath.c_str());
      else
        fileops.unlink(datpath.c_str());
    } else {
      fileops.unlink(tmppath.c_str());
      if (madebak_) fileops.unlink(bakpath.c_str());
    }
    if (oldbakaside_) fileops.rename(oldbakpath_.c_str(), bakpath.c_str());
    return false;
  }

  std::string oldbakpath_;
  std::string folder_;
  bool oldbakaside_ = false;
  bool madebak_ = false;
  bool replaced_ = false;
};

}  // namespace

void addbackslash(std::string& directory) {
  // An empty folder name stands for the current directory.
  if (!directory.empty() && directory.back() != '/') directory += '/';
}

void makename(const char* variable, const char* filename, std::string& result) {
  buildpath(variable, filename, result, true);
}

namespace {

void load() {
  timestamp(startstamp);
  makename("ORG_DATA", "project.dat", datpath);
  makename("ORG_DATA", "project.tmp", tmppath);
  makename("ORG_DATA", "project.bak", bakpath);
  buildpath("ORG_DATA", "project.sav", savpath, false);

  clearprojects();
  changed = 0;

  FileDescriptor file(::open(datpath.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status;
  if (file.get() < 0 || fstat(file.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
    conprintf("*** ERROR *** Unable to open %s\n", datpath.c_str());
    conwrite("Press any key to continue without prior data");
    waitkey();
    return;
  }

  RecordReader reader(file.get());
  Loader loader;
  char record[maxread + 1];
  std::size_t length = 0;
  while (reader.next(record, length)) loader.take(record, length);
  loader.finishproject();
  if (reader.failed()) {
    // What was read is kept, but the file is not whole: say so.
    conprintf("*** ERROR *** Unable to read %s\n", datpath.c_str());
    conwrite("Press any key to continue.");
    waitkey();
  }

  if (loader.skipped) {
    conwrite("Press any key to continue.");
    waitkey();
    changed = 1;
  }
}

int save() {
  newscreen();
  if (changed == 0) {
    conwrite("No updates were done \n");
    return 1;
  }
  conwrite("Writing output file...\n");
  if (!writefile(tmppath, true)) return 0;
  Replacement replacement;
  if (!replacement.run()) return 0;
  conwrite("Done.\n");
  changed = 0;
  return 1;
}

}  // namespace

void loaddata() {
  try {
    load();
  } catch (const std::bad_alloc&) {
    nomemory();
  }
}

int savedata() {
  try {
    return save();
  } catch (const std::bad_alloc&) {
    nomemory();
  }
}

// Runs after the terminal went away: no messages, and no exit of its own.
int savehangup() try {
  if (changed == 0) return 1;
  if (!writefile(tmppath, false)) return 0;
  if (fileops.rename(tmppath.c_str(), savpath.c_str()) != 0) {
    fileops.unlink(tmppath.c_str());
    return 0;
  }
  syncfolder(folderof(savpath));
  return 1;
} catch (const std::bad_alloc&) {
  fileops.unlink(tmppath.c_str());
  return 0;
}
