// The project data file: loading with record checks, and the save that
// never leaves the folder without a complete project.dat. Nothing here
// writes to the screen: what happened goes into a StoreReport.
#include "store/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/retry.h"
#include "store/datapaths.h"
#include "store/fileops.h"

char startstamp[18];

namespace {

// The folder that holds path, for syncing it after a rename.
std::string folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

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

// ---------------------------------------------------------------- reading

// Longest record one read takes; the rest of a longer line is read next as
// a record of its own.
constexpr std::size_t maxread = 179;
constexpr std::size_t readblock = 1 << 20;

// Hands out the records of a data file's bytes. A line ends with LF or
// CR LF; the line end is counted as the one character it was on the old
// system, so a file with CR LF reads exactly as the same file with LF.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  // False at the end of the bytes.
  bool next(std::string_view& record) {
    if (pos_ == bytes_.size()) return false;
    const char* start = bytes_.data() + pos_;
    const std::size_t available = bytes_.size() - pos_;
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
    record = std::string_view(start, take);
    pos_ += consumed;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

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

 private:
  int fd_;
};

// A field's text from a record, cut to the field.
void fieldtext(char* field, std::size_t size, std::string_view text) {
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

void recorddate(char (&date)[9], const char* columns) {
  std::memcpy(date, columns, 8);
  date[8] = '\0';
}

// A flag column: the code of its character less that of "0".
int16_t digitflag(char c) { return int16_t(static_cast<unsigned char>(c) - '0'); }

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
    ++report.skipped;
  }

  void header(std::string_view record) {
    finishproject();
    Project* created = newprojectrecord();
    fieldtext(created->name, sizeof created->name, record.substr(1));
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
    if (record.size() < 43) return skip("Date record is too short\n", record);
    Task* created = newtaskrecord();
    recorddate(created->started, record.data() + 1);
    recorddate(created->ended, record.data() + 9);
    recorddate(created->curdue, record.data() + 17);
    recorddate(created->schedstart, record.data() + 25);
    recorddate(created->origdue, record.data() + 33);
    created->milestone = digitflag(record[41]);
    created->critical = digitflag(record[42]);
    pending.push_back(created);
    task = created;
  }

  // A task or wait text: the rest of the record, for the current task.
  void text(std::string_view record, const char* noproject, const char* notask, char (Task::*field)[60]) {
    if (project == nullptr) return skip(noproject, record);
    if (task == nullptr) return skip(notask, record);
    fieldtext(task->*field, sizeof(task->*field), record.substr(1));
  }

  void take(std::string_view record) {
    switch (record.empty() ? '\0' : record[0]) {
      case 'h':
        return header(record);
      case 'd':
        return dates(record);
      case 't':
        return text(record, "Task record found before first project record\n",
                    "Task record found with no corresponding Date Record\n", &Task::description);
      case 'w':
        return text(record, "Wait record found before first project record\n",
                    "Wait record found with no corresponding Date Record\n", &Task::waitingfor);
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

// A text made of blanks only was left empty in a form and is not written;
// an empty text (read without its record) is written as the lone letter.
bool blankonly(const char* text) {
  if (text[0] == '\0') return false;
  for (; *text != '\0'; ++text)
    if (*text != ' ') return false;
  return true;
}

void appendline(std::string& out, char kind, const char* text, std::size_t size) {
  out += kind;
  out.append(text, strnlen(text, size));
  out += '\n';
}

int createfile(const std::string& path, int flags) {
  return retryeintr([&] { return fileops.open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666); });
}

// Writes the bytes to a new file at path and syncs it. On failure the file
// is removed and the failed step given, with its error number.
StoreStep writefile(const std::string& path, std::string_view bytes, int& error) {
  const int fd = createfile(path, O_TRUNC);
  if (fd < 0) {
    error = errno;
    return StoreStep::open;
  }
  StoreStep failed = StoreStep::none;
  if (!writeall(fd, bytes))
    failed = StoreStep::write;
  else if (fileops.fsync(fd) != 0)
    failed = StoreStep::sync;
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
int copyfile(const std::string& from, const std::string& to) {
  const int in = retryeintr([&] { return fileops.open(from.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (in < 0) return errno == ENOENT ? 0 : -1;
  const int out = createfile(to, O_EXCL);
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
  Replacement(const std::string& path, StoreReport& report)
      : path_(path), oldbakpath_(bakpath + ".old"), folder_(folderof(path)), report_(report) {}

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
      const int copied = copyfile(path_, bakpath);
      if (copied < 0) return fail(StoreStep::createbak, bakpath);
      madebak_ = copied == 1;
    }

    if (fileops.rename(tmppath.c_str(), path_.c_str()) != 0) return fail(StoreStep::rename, tmppath);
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
      fileops.unlink(tmppath.c_str());
      if (madebak_) fileops.unlink(bakpath.c_str());
    }
    if (oldbakaside_) fileops.rename(oldbakpath_.c_str(), bakpath.c_str());
    return false;
  }

  const std::string& path_;
  std::string oldbakpath_;
  std::string folder_;
  StoreReport& report_;
  bool oldbakaside_ = false;
  bool madebak_ = false;
  bool replaced_ = false;
};

}  // namespace

StoreStep readwhole(const std::string& path, std::string& bytes, int& error) {
  bytes.clear();
  FileDescriptor file(retryeintr([&] { return fileops.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0); }));
  struct stat status;
  if (file.get() < 0 || fstat(file.get(), &status) != 0) {
    error = errno;
    return StoreStep::open;
  }
  if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
    return StoreStep::open;
  }
  // Room for the whole of a regular file and one byte more, so that its
  // end is seen without growing the text.
  std::size_t size = S_ISREG(status.st_mode) && status.st_size > 0 ? std::size_t(status.st_size) + 1 : readblock;
  std::size_t used = 0;
  for (;;) {
    if (used == size) size += std::max(size, readblock);
    bytes.resize(size);
    const ssize_t got = retryeintr([&] { return fileops.read(file.get(), bytes.data() + used, size - used); });
    if (got <= 0) {
      bytes.resize(used);
      if (got == 0) return StoreStep::none;
      error = errno;
      return StoreStep::read;
    }
    used += std::size_t(got);
  }
}

void takerecords(std::string_view bytes, Project*& list, StoreReport& report) {
  RecordReader reader(bytes);
  Loader loader(list, report);
  std::string_view record;
  while (reader.next(record)) loader.take(record);
  loader.finishproject();
}

StoreReport loadfile(const std::string& path) {
  clearprojects();
  changed = 0;
  StoreReport report;
  std::string bytes;
  int error = 0;
  const StoreStep step = readwhole(path, bytes, error);
  if (step == StoreStep::open) {
    notefailure(report, step, path, error);
    addnote(report, "Press any key to continue without prior data", true);
    return report;
  }
  takerecords(bytes, projectlist, report);
  if (step == StoreStep::read) {
    // What was read is kept, but the file is not whole: say so.
    notefailure(report, step, path, error);
    addnote(report, "Press any key to continue.", true);
  }
  if (report.skipped != 0) addnote(report, "Press any key to continue.", true);
  return report;
}

void appenddatecolumns(std::string& out, const Task& task) {
  out.append(task.started, 8);
  out.append(task.ended, 8);
  out.append(task.curdue, 8);
  out.append(task.schedstart, 8);
  out.append(task.origdue, 8);
  out += task.milestone != 0 ? '1' : '0';
  out += task.critical != 0 ? '1' : '0';
}

std::string formatrecords(const Project* list) {
  std::string out;
  for (const Project* project = list; project != nullptr; project = project->next) {
    appendline(out, 'h', project->name, sizeof project->name);
    for (const Task* task = project->tasks; task != nullptr; task = task->next) {
      out += 'd';
      appenddatecolumns(out, *task);
      out += '\n';
      if (!blankonly(task->description)) appendline(out, 't', task->description, sizeof task->description);
      if (!blankonly(task->waitingfor)) appendline(out, 'w', task->waitingfor, sizeof task->waitingfor);
    }
  }
  return out;
}

StoreReport savefile(const std::string& path) {
  StoreReport report;
  // The text first: running out of memory leaves no file behind.
  const std::string bytes = formatrecords(projectlist);
  int error = 0;
  const StoreStep step = writefile(tmppath, bytes, error);
  if (step != StoreStep::none) {
    notefailure(report, step, tmppath, error);
    return report;
  }
  Replacement(path, report).run();
  return report;
}

// Runs after the terminal went away: no notes, and no exit of its own.
int savehangup() try {
  if (changed == 0) return 1;
  const std::string bytes = formatrecords(projectlist);
  int error = 0;
  if (writefile(tmppath, bytes, error) != StoreStep::none) return 0;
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
