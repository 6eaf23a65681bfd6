// Helpers of the store tests: a scratch folder, files as bytes, standard
// output captured around a call, prepared keys, and the records as text.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/output.h"
#include "console/terminal.h"
#include "planner/loadsave.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/fileops.h"
#include "store/records.h"
#include "tests/support/testfiles.h"

namespace storetest {

namespace fs = std::filesystem;

// What waitkey writes before it waits.
inline const std::string hidecursor = "\x1b[?25l";

using testfiles::readfile;
using testfiles::writefile;

inline std::string fixture(const char* name) { return readfile(fs::path(STORE_TEST_DATA) / name); }

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder : public testfiles::ScratchFolder {
 public:
  ScratchFolder() : testfiles::ScratchFolder("storetest") {}

  // Points the data file paths at this folder, as makepaths does.
  void usefordata() const {
    setenv("ORG_DATA", path().c_str(), 1);
    datpath = (path() / "project.dat").string();
    tmppath = (path() / "project.tmp").string();
    bakpath = (path() / "project.bak").string();
    savpath = (path() / "project.sav").string();
  }
};

using testfiles::Capture;

// Keys for the key waits: a pipe holding the given bytes, its writing end
// closed. unread() tells how many of them no wait took.
class Keys {
 public:
  explicit Keys(const std::string& bytes) {
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    if (write(ends[1], bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    close(ends[1]);
    fd_ = ends[0];
    setkeyinput(fd_);
  }
  ~Keys() { close(fd_); }
  std::size_t unread() {
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    char block[64];
    ssize_t n = read(fd_, block, sizeof block);
    return n > 0 ? std::size_t(n) : 0;
  }

 private:
  int fd_ = -1;
};

// Reads that give the file up to a cut of readable bytes and then fail, as
// a disk error midway does: set fileops.read to readtothecut.
inline std::size_t readable = 0;
inline ssize_t readtothecut(int fd, void* buffer, size_t count) {
  if (readable == 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = systemfileops.read(fd, buffer, std::min(count, readable));
  if (got > 0) readable -= std::size_t(got);
  return got;
}

// The records in memory, one line each: "h name", then per task
// "key|started|ended|curdue|schedstart|origdue|m c|description|waitingfor".
inline std::string dump() {
  std::string text;
  for (const Project* p = projectlist; p != nullptr; p = p->next) {
    text += "h ";
    text += p->name;
    text += '\n';
    for (const Task* t = p->tasks; t != nullptr; t = t->next) {
      text += std::string(t->sortkey) + "|" + t->started + "|" + t->ended + "|" + t->curdue + "|" +
              t->schedstart + "|" + t->origdue + "|" + std::to_string(t->milestone) + " " +
              std::to_string(t->critical) + "|" + std::string(taskdescription(t)) + "|" +
              std::string(taskwaitingfor(t)) + "\n";
    }
  }
  return text;
}

// The text written after the screen was last cleared.
inline std::string aftercls(const std::string& output) {
  const std::size_t home = output.rfind("\x1b[H");
  return home == std::string::npos ? output : output.substr(home + 3);
}

}  // namespace storetest
