// The alarm file on disk, as alarmset and alarmwatch share it.
//
// Every read, change and write happens under an exclusive flock on the
// file, so runs at the same time never lose an alarm. A new file is written
// whole to a temporary file in the same folder and renamed into place
// without replacing anything, so of two first runs at once one creates the
// file and the other adds its alarm to it. Only regular files are opened: a
// FIFO or a device is refused before it is opened, so nothing ever waits on
// one.
#pragma once

#include <sys/types.h>

#include <string>

#include "alarmfile/alarmfile.h"

// The step that failed, for the caller's message.
enum class AlarmStep { none, open, lock, create, read, write, close };

struct AlarmFault {
  AlarmStep step = AlarmStep::none;
  int errnum = 0;      // the system's error, 0 when the reason is our own
  std::string reason;  // strerror(errnum), or a sentence that names the path
};

// An open, locked alarm file; closing it releases the lock.
class AlarmFile {
 public:
  AlarmFile() = default;
  ~AlarmFile() { reset(); }
  AlarmFile(const AlarmFile&) = delete;
  AlarmFile& operator=(const AlarmFile&) = delete;

  int fd() const { return handle; }
  off_t size() const { return bytes; }
  // Takes the descriptor (and its lock), closing the one held before.
  void reset(int newfd = -1, off_t newbytes = 0);
  // Gives the descriptor up to the caller, who closes it.
  int release();

 private:
  int handle = -1;
  off_t bytes = 0;
};

constexpr int alarmopened = 0;   // open, locked, first 300 bytes read
constexpr int alarmmissing = 1;  // no file at the path (nothing opened)
constexpr int alarmfailed = -1;  // `fault` says why

// Lock waits for openalarmfile.
constexpr int alarmlockforever = -1;

// Opens the alarm file at `path` (for update, or read only with a shared
// lock), locks it and reads its first 300 bytes into `buffer`. A lock held
// by another process is waited for `lockms` milliseconds, or for ever with
// alarmlockforever. A file shorter than 300 bytes is a read fault (`file`
// keeps its size for the message); a longer one is read by its first 300
// bytes, and the bytes behind them are the caller's to leave. A dangling
// symbolic link is a create fault: the file it names is never created.
int openalarmfile(const char* path, bool update, int lockms, AlarmFile& file, AlarmBuffer& buffer,
                  AlarmFault& fault);

constexpr int alarmcreated = 0;
constexpr int alarmexists = 1;  // another run created the file first: open that one

// Creates the alarm file at `path` holding `buffer`, through a temporary
// file renamed into place; never replaces a file that appeared meanwhile.
int createalarmfile(const char* path, const AlarmBuffer& buffer, AlarmFault& fault);

// Writes the 300 bytes back at the start of the file (bytes behind them
// stay) and closes it. 0, or -1 with `fault` set.
int writealarmfile(AlarmFile& file, const AlarmBuffer& buffer, AlarmFault& fault);
