// Any bytes as project.dat through the loader, then the save. The loaded
// lists must be well linked with every text ended inside its field; the
// saved file must hold only well-formed records, load again without a
// skipped record, and reach a fixed point: saving what it loads gives the
// same bytes.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "calendar/daynum.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "planner/loadsave.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/fileops.h"
#include "store/recordformat.h"
#include "store/records.h"
#include "tests/support/testfiles.h"

namespace {

std::string folder;
int keywrite = -1;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "data file: %s\n", what);
  std::abort();
}

using testfiles::readfile;

// A load waits for a key after skipped records: one is always ready.
void offerkeys() {
  [[maybe_unused]] ssize_t n = ::write(keywrite, "  ", 2);  // a full pipe has keys enough
}

void load() {
  offerkeys();
  loaddata();
}

bool ended(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// A task's text: within its length, with no NUL in it.
bool bounded(std::string_view text) {
  return text.size() <= TASKTEXTMAX && text.find('\0') == std::string_view::npos;
}

void checklists() {
  const Project* previous = nullptr;
  for (const Project* project = projectlist; project != nullptr; project = project->next) {
    check(project->prev == previous, "project back link");
    check(ended(project->name, sizeof project->name), "project name not ended");
    const Task* prevtask = nullptr;
    for (const Task* task = project->tasks; task != nullptr; task = task->next) {
      check(task->prev == prevtask, "task back link");
      check(bounded(taskdescription(task)), "description not bounded");
      check(bounded(taskwaitingfor(task)), "wait text not bounded");
      if (prevtask != nullptr) check(datecompare(prevtask->sortkey, task->sortkey) <= 0, "tasks out of order");
      prevtask = task;
    }
    previous = project;
  }
}

// Every line ends with LF; "h" up to 39 characters, "d" exactly 42, "t" and
// "w" up to 59 after a date record; the first record is a header.
void checkclean(const std::string& file) {
  bool inproject = false;
  bool intask = false;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find('\n', start);
    check(end != std::string::npos, "last line without LF");
    const std::string_view line(file.data() + start, end - start);
    check(!line.empty(), "empty record written");
    switch (line[0]) {
      case 'h':
        check(line.size() <= 40, "long header");
        inproject = true;
        intask = false;
        break;
      case 'd':
        check(inproject, "date record before a header");
        check(line.size() == 43, "date record not 43 characters");
        check(line[41] == '0' || line[41] == '1', "milestone flag");
        check(line[42] == '0' || line[42] == '1', "critical flag");
        intask = true;
        break;
      case 't':
      case 'w':
        check(intask, "text without its date record");
        check(line.size() <= 60, "long text");
        break;
      default:
        check(false, "record of no kind written");
    }
    start = end + 1;
  }
}

// What the save wrote to the screen, kept for the report of a failed save.
std::string screenofsave() {
  std::fflush(stdout);
  std::string text(4096, '\0');
  const ssize_t got = pread(STDOUT_FILENO, text.data(), text.size(), 0);
  text.resize(got > 0 ? std::size_t(got) : 0);
  return text;
}

std::string saveall() {
  changed = 1;
  std::fflush(stdout);
  check(ftruncate(STDOUT_FILENO, 0) == 0 && lseek(STDOUT_FILENO, 0, SEEK_SET) == 0, "screen file");
  if (savedata() != 1) {
    std::fprintf(stderr, "data file: the save said: %s\n", screenofsave().c_str());
    check(false, "the save failed");
  }
  check(changed == 0, "changed after a save");
  std::string saved = readfile(datpath);
  check(basebytes == saved, "the base is not the file the save wrote");
  return saved;
}

// The records handed out in pieces of the given size are the records made
// whole, no piece empty or longer than the size.
void checkpieces(std::size_t blocksize) {
  std::string pieces;
  putrecords(projectlist, blocksize, [&](std::string_view piece) {
    check(!piece.empty() && piece.size() <= blocksize, "a piece empty or longer than its block");
    pieces.append(piece);
    return true;
  });
  check(pieces == formatrecords(projectlist), "records handed out in pieces differ from the whole");
}

// The records of bytes split from the whole each by a splitter of its own,
// split by one splitter that keeps what it learnt of the CRs ahead, and
// split by one as a read of blocks of the given size feeds it (more to
// come until the last block), must agree.
void checkblocks(std::string_view bytes, std::size_t blocksize) {
  std::string whole, walked, blocks;
  std::size_t take = 0;
  for (std::string_view rest = bytes; const std::size_t used = RecordSplitter().next(rest, true, take);
       rest.remove_prefix(used))
    whole.append(rest.substr(0, take)) += '\n';
  RecordSplitter walk;
  for (std::string_view rest = bytes; const std::size_t used = walk.next(rest, true, take); rest.remove_prefix(used))
    walked.append(rest.substr(0, take)) += '\n';
  check(whole == walked, "records split by one splitter differ from those split one by one");
  RecordSplitter reader;
  std::string buffer;
  std::size_t fed = 0;
  for (;;) {
    const bool atend = fed == bytes.size();
    std::size_t used = reader.next(buffer, atend, take);
    if (used != 0) {
      blocks.append(std::string_view(buffer).substr(0, take)) += '\n';
      buffer.erase(0, used);
      continue;
    }
    if (atend) break;
    const std::size_t more = std::min(blocksize, bytes.size() - fed);
    buffer.append(bytes.substr(fed, more));
    fed += more;
  }
  check(whole == blocks, "records split in blocks differ from the whole");
}

int nosync(int) { return 0; }

void removefolder() {
  for (const char* name : {"/project.dat", "/project.bak", "/project.tmp", "/project.bak.old", "/screen"})
    unlink((folder + name).c_str());
  rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/duebook-fuzz-XXXXXX";
  check(mkdtemp(pattern) != nullptr, "no scratch folder");
  folder = pattern;
  std::atexit(removefolder);
  setenv("ORG_DATA", folder.c_str(), 1);
  makepaths();
  int keys[2];
  check(pipe2(keys, O_CLOEXEC) == 0, "no pipe");
  fcntl(keys[1], F_SETFL, O_NONBLOCK);
  setkeyinput(keys[0]);
  keywrite = keys[1];
  // The screens go to a scratch file, emptied before each save, so that a
  // failed save can say what it showed; syncing a scratch file proves
  // nothing here.
  const int screen = open((folder + "/screen").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  check(screen >= 0, "no screen file");
  dup2(screen, STDOUT_FILENO);
  close(screen);
  fileops.fsync = nosync;
  // The first key wait installs the console's handlers of fatal signals,
  // which would keep the fuzzer from installing its own. Taking one key now
  // and putting the defaults back lets the fuzzer report a finding and keep
  // its input.
  [[maybe_unused]] ssize_t n = ::write(keywrite, " ", 1);
  getkey();
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, SIG_DFL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dat = folder + "/project.dat";
  check(testfiles::writefile(dat, std::string_view(reinterpret_cast<const char*>(data), size)),
        "cannot write the input file");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkblocks(input, size == 0 ? 1 : std::size_t(data[0]) % 200 + 1);
  load();
  checklists();
  checkpieces(size == 0 ? 1 : std::size_t(data[0]) % 200 + 1);

  const std::string first = saveall();
  checkclean(first);
  load();
  check(changed == 0, "a saved file has a skipped record");
  checklists();
  // The saves reach a fixed point. Two rules of the writer take more than
  // one save to settle: a CR that ends a text reads back as part of a CR LF
  // line end, so each save drops one; a text of blanks only is not written,
  // and reads back as an empty text, which the next save writes as the lone
  // letter. A text has at most 59 characters, so 61 saves settle any file.
  std::string current = first;
  for (int saves = 0;; ++saves) {
    check(saves < 61, "the saves reach no fixed point");
    const std::string next = saveall();
    checkclean(next);
    if (next == current) break;
    current = next;
    load();
    check(changed == 0, "a saved file has a skipped record");
  }

  clearprojects();
  unlink(dat.c_str());
  unlink((folder + "/project.bak").c_str());
  return 0;
}
