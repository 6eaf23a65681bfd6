// The project report: the milestones of a project, 45 to a page, each page
// opened by a form feed and a head, the whole closed by a form feed.
//
// The destination comes from the file name prompt. A name whose last
// component is "prn" goes to the print spooler (lp, started without a
// shell), "con" to the terminal, anything else is a file. A destination that
// cannot be opened is reported and the planner goes on: nothing unsaved is
// lost.
#include "planner/report.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "calendar/clock.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/terminal.h"
#include "fileprompt/getfile.h"
#include "store/datapaths.h"
#include "store/taskdates.h"

extern char** environ;

namespace {

constexpr int PAGELINES = 45;

const char* statemark(const Task* task) {
  if (taskdone(task)) return "[ DONE ]";
  if (taskstarted(task)) return "[ACTIVE]";
  return "[      ]";
}

// Where the report's lines go: text is the report's own, stored the
// project's and tasks' texts (which the terminal shows as glyphs where they
// hold control characters).
struct FileSink {
  std::FILE* out;
  void text(std::string_view t) { std::fwrite(t.data(), 1, t.size(), out); }
  void stored(std::string_view t) { text(t); }
};

struct PagerSink {
  Pager& pager;
  void text(std::string_view t) { pager.write(t); }
  void stored(std::string_view t) { pager.writestored(t); }
};

// A stored text of at most size characters, then blanks up to width.
template <typename Sink>
void storedfield(Sink& out, std::string_view field, std::size_t width) {
  out.stored(field);
  if (field.size() < width) out.text(std::string(width - field.size(), ' '));
}

template <typename Sink>
void writepagehead(Sink& out, const Project* project, const char* date, int page) {
  out.text("\fProject Report;  Project:  ");
  out.stored(projectname(project));
  out.text(std::string(";  Date:  ") + date + ";  Page:  " + std::to_string(page) + "\n\n");
  out.text("Description                                        Original Current  Status\n\n");
}

template <typename Sink>
void formatreport(Sink& out, const Project* project, const char* date) {
  int page = 1;
  int line = 50;  // above the limit, so that the first milestone opens page 1
  for (const Task* task = project->tasks; task != nullptr; task = task->next) {
    if (task->milestone == 0) continue;
    if (line > PAGELINES) {
      writepagehead(out, project, date, page);
      line = 1;
      ++page;
    }
    storedfield(out, taskdescription(task), 50);
    out.text(" ");
    storedfield(out, fieldtext(task->origdue), 8);
    out.text(" ");
    storedfield(out, fieldtext(task->curdue), 8);
    out.text(" ");
    out.text(statemark(task));
    out.text("\n");
    ++line;
  }
  out.text("\f");
}

std::string_view lastcomponent(std::string_view name) {
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

void reportopenfailure(int error) {
  std::fprintf(stderr, "Can't open report file : %s\n", std::strerror(error));
  pressanykey();
}

void reportwritefailure(int error) {
  std::fprintf(stderr, "Can't write report file : %s\n", std::strerror(error));
  pressanykey();
}

// What the report writes, kept for the spooler.
struct TextSink {
  std::string bytes;
  void text(std::string_view t) { bytes.append(t); }
  void stored(std::string_view t) { text(t); }
};

// The report piped to lp. The spooler's own output ("request id is ...")
// would land on the planner's screen, so it goes to /dev/null; a failure of
// the spooler is reported by its exit code. The planner waits for it in the
// console's waits, so that a hang-up or termination still ends the planner,
// with its hang-up copy, while a spooler hangs or does not read.
void printtospooler(const Project* project, const char* date) {
  TextSink report;
  formatreport(report, project, date);
  int pipefds[2];
  if (pipe2(pipefds, O_CLOEXEC) != 0) {
    reportopenfailure(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  childsignals(&attributes);
  char lp[] = "lp";
  char* argv[] = {lp, nullptr};
  pid_t child;
  int error = posix_spawnp(&child, "lp", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefds[0]);
  if (error != 0) {
    close(pipefds[1]);
    reportopenfailure(error);
    return;
  }

  // A spooler that stops reading fails the write (EPIPE); its exit code
  // tells the rest.
  writewaiting(pipefds[1], report.bytes);
  close(pipefds[1]);

  int status = 0;
  if (waitchild(child, status) != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "The print spooler lp failed: the report was not printed\n");
    pressanykey();
  }
}

// The report on the terminal, through the console output so that the screen
// model sees it, a screenful at a time, then a key wait so that it can be
// read.
void printtoconsole(const Project* project, const char* date) {
  Pager pager;
  PagerSink out{pager};
  formatreport(out, project, date);
  pressanykey();
}

// Opened without waiting: a FIFO that nobody reads fails at once (ENXIO)
// instead of holding the planner. Writes then wait as usual.
std::FILE* openreportfile(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  std::FILE* out = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "w");
  if (out == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return out;
}

void printtofile(const Project* project, const char* date, const std::string& name) {
  std::FILE* out = openreportfile(name);
  if (out == nullptr) {
    reportopenfailure(errno);
    return;
  }
  writereport(out, project, date);
  // A report cut short (a full disk) is said so, never left for written.
  const bool written = std::ferror(out) == 0;
  const int writeerror = errno;
  if (std::fclose(out) != 0)
    reportwritefailure(errno);
  else if (!written)
    reportwritefailure(writeerror);
}

}  // namespace

void writereport(std::FILE* out, const Project* project, const char* date) {
  FileSink sink{out};
  formatreport(sink, project, date);
}

namespace {

// A report is never written over the data folder's own files.
Outcome datafilerefused(const std::string& path) {
  return isdatafile(path) ? failure("That is one of the planner's data files.") : Outcome{};
}

}  // namespace

void printproject(Project* project) {
  char date[16];
  longdate(date);
  std::string name = "prn";
  if (getfile("DUEBOOK Program", "Report file", 'o', "*.*", name, datafilerefused) != 0) return;

  std::string_view device = lastcomponent(name);
  if (device == "prn")
    printtospooler(project, date);
  else if (device == "con")
    printtoconsole(project, date);
  else
    printtofile(project, date, name);
}
