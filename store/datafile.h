// The project data file: project.dat in the folder named by ORG_DATA
// (store/datapaths.h).
//
// Records, one per line (LF, CR LF or CR): "h" project header with its name,
// "d" date record of 43 characters (five dates and two flags), "t" task
// text, "w" wait text. The loader reports and skips bad records; the save
// writes project.tmp, syncs it, keeps the previous project.dat as
// project.bak and renames project.tmp over project.dat, so that a complete
// project.dat exists at every moment. Until the new project.dat is in
// place the older project.bak is kept as project.bak.old, so that a failed
// save can put everything back; store/fileops.h lets a test fail any step.
//
// Nothing here talks to the user: a load or a save gives a StoreReport,
// whose notes the planner shows (planner/loadsave.h).
#pragma once

#include <ctime>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

extern char startstamp[18];  // "yy/mm/dd hh:mm:ss"

// One thing to tell the user: the text as it stands, then a key wait when
// keywait is set.
struct StoreNote {
  std::string text;
  bool keywait = false;
  bool aboutsaves = false;  // says where later saves go: for a run that saves
  // The part of text that is a record as the file holds it (a skipped
  // record): a terminal shows its control characters as glyphs.
  std::size_t recordstart = 0;
  std::size_t recordlength = 0;
};

// The steps of a load or a save that can fail.
enum class StoreStep {
  none,
  open,        // the data file (load) or project.tmp (save) cannot be opened
  read,        // a read of the data file failed midway
  write,       // a write of project.tmp
  sync,        // project.tmp to disk
  close,       // project.tmp
  deletebak,   // the older project.bak moved aside
  createbak,   // project.bak as a link or a copy of project.dat
  rename,      // project.tmp over project.dat
  syncfolder,  // the folder, after the rename
};

// What a load or a save did: its notes in the order they are shown, the
// records skipped, the step that failed and the system's error number then.
struct StoreReport {
  std::vector<StoreNote> notes;
  std::size_t skipped = 0;
  StoreStep failed = StoreStep::none;
  int error = 0;
  bool merged = false;  // a save merged changes saved elsewhere into the data
};

// The error number a read gives for a data file that is not a regular file
// (a FIFO, a device): such a file is not opened at all.
constexpr int NOTREGULAR = -1;

// The bytes last read from or written to the data file: the base against
// which a save tells whether someone else saved since (empty when there was
// no file). They are held in the text store (store/tasktexts.h), and the
// records loaded from them point into them.
extern std::string_view basebytes;
// Set when the data file exists but could not be read whole (it could not
// be opened, is not a regular file, or a read failed midway): every save
// then writes savpath instead, so the file is never replaced by less.
extern bool datanotread;
// The project a screen holds while a save may run: a merge never removes it.
extern const Project* openproject;

// Reads the whole file at path into bytes. StoreStep::none when it was read
// whole; open when it cannot be opened or is a folder (bytes empty); read
// when a read failed midway (bytes hold what was read). error is the
// system's error number of the failure.
// A file that is not a regular file is not opened: open with NOTREGULAR.
StoreStep readwhole(const std::string& path, std::string& bytes, int& error);

// Whether the file at path holds exactly bytes (same), with the results and
// errors of readwhole: the save's check whether the data file is still the
// one last read or written.
StoreStep filematches(const std::string& path, std::string_view bytes, bool& same, int& error);

// The bytes of a file read whole into fresh memory of their own, which is
// neither cleared before the read nor copied after it (made present in one
// go, store/prefault.h), or mapped from the file itself (mapwhole): the read
// of the login report, where a large file is read once and only walked.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::string_view view() const { return {static_cast<const char*>(map_), size_}; }
  void release();
  // Whether the file mapped has changed since: cut short (the bytes past
  // its new end read as NUL since) or written, as its size and change time
  // tell. What was read of the bytes then need not be the file's.
  bool changed() const;

 private:
  friend StoreStep readwhole(const std::string& path, FileBytes& bytes, int& error);
  friend StoreStep mapwhole(const std::string& path, FileBytes& bytes, int& error);
  // At least size bytes of room; the earlier bytes kept. Throws bad_alloc.
  char* room(std::size_t size);

  void* map_ = nullptr;
  std::size_t mapsize_ = 0;
  std::size_t size_ = 0;
  bool mapped_ = false;  // the file's own pages, not fresh memory
  int file_ = -1;  // the file mapped, kept open to tell whether it changed
  struct timespec changetime_ {};
};

// readwhole into FileBytes: the same results and errors.
StoreStep readwhole(const std::string& path, FileBytes& bytes, int& error);

// The file at path mapped read-only into bytes: neither read nor copied,
// and no fresh memory for it. The same results and errors as readwhole; a
// file that cannot be mapped is read. Another program may cut the file
// short or write it while it is mapped, which bytes.changed() tells: the
// bytes past a cut then read as NUL, instead of the fault (SIGBUS) ending
// the program. One mapping at a time is guarded so; an earlier one is no
// longer.
StoreStep mapwhole(const std::string& path, FileBytes& bytes, int& error);

// Takes the records of a data file's bytes: the projects are appended to
// list in the order of the file. The tasks' texts point into bytes, which
// must outlive them. Each bad record is skipped with a note of
// its own in report (the message, the record as read, "Record skipped.").
void takerecords(std::string_view bytes, Project*& list, StoreReport& report);

// The load of the data file at path into projectlist, which it empties
// first, with changed set to 0; its bytes become basebytes, and datanotread
// is set when a file was there but could not be read whole. The notes are the ones the planner shows
// after its banner, with their key waits. changed is left at 0: skipped
// records (report.skipped) make the data one to save, which the caller
// marks once the user has seen the reports.
StoreReport loadfile(const std::string& path);

// The same load from bytes already read whole from the data file (the
// read of the login report): the same records, notes and base as loadfile
// when its read gives these bytes.
StoreReport loadfrom(std::string bytes);

// The data file's text for the projects of list: every record ended by LF,
// the tasks in list order, a blank-only text left out. expected: about how
// long it will be (the size of the file last read or written), so that the
// text is made in one piece.
std::string formatrecords(const Project* list, std::size_t expected = 0);
// The same text, held (store/tasktexts.h), with every text of the tasks of
// list pointed into it as it is written: the records read the same, and no
// longer need the bytes they pointed into before.
std::string_view formatandpoint(Project* list, std::size_t expected);

// Writes the records of projectlist to path by the crash-safe save:
// tmppath written and synced, the previous file at path kept as bakpath,
// tmppath renamed over path, the folder synced. On failure the note is the
// "*** ERROR *** ..." line, and path, bakpath and tmppath are as they were.
// changed is the caller's.
//
// Before writing, the file at path is read again: when it differs from
// basebytes, someone saved since, and the records are merged with it
// (store/merge.h) into projectlist first (report.merged). A file that has
// gone missing is no change. The temporary file is made anew (never through
// a link left in its place), private until it takes the mode and group of
// the file it replaces. A path that is a symbolic link stays one: the file
// it points to is replaced, through a temporary file in that file's folder.
// With datanotread set, the data goes to savpath instead, with a note
// that names it.
StoreReport savefile(const std::string& path);

// Replaces the file at path with the bytes, crash-safe: a new file beside
// it (path and ".tmp", made as the save makes project.tmp) written, given
// the old file's mode and synced, then renamed over path, and the folder
// synced. StoreStep::none when done; else the failed step and its error
// number, and path as it was.
StoreStep replacefile(const std::string& path, std::string_view bytes, int& error);

// The hang-up copy: writes the data in memory to savpath beside
// project.dat (replacing an older copy) and touches neither project.dat nor
// project.bak; 1 when written (or nothing had changed, when nothing is
// written), 0 when it failed.
int savehangup();
