// What a load or a save of the store did, for the planner to show: the
// steps that can fail, and the notes to tell the user, in order. Nothing
// in store/ talks to the user itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
  movebak,     // the older project.bak moved aside
  createbak,   // project.bak as a link or a copy of project.dat
  rename,      // project.tmp over project.dat
  syncfolder,  // the folder, after the rename
};

// The error number a read gives for a data file that is not a regular file
// (a FIFO, a device): such a file is not opened at all.
constexpr int NOTREGULAR = -1;

// What a load or a save did: its notes in the order they are shown, the
// records skipped, the step that failed and the system's error number then.
struct StoreReport {
  std::vector<StoreNote> notes;
  std::size_t skipped = 0;
  StoreStep failed = StoreStep::none;
  int error = 0;
  bool merged = false;  // a save merged changes saved elsewhere into the data
  bool beside = false;  // a save wrote the run's copy, not the data file
};

void addnote(StoreReport& report, std::string text, bool keywait = false);
// The step that failed, with its line and the system's reason:
// "*** ERROR *** Unable to <verb> <path>: <reason>" ("... Unable to write
// PATH: No space left on device").
void notefailure(StoreReport& report, StoreStep step, const std::string& path, int error);
// A data file that does not exist (ENOENT), which is a planner without
// data: the line without a reason, "*** ERROR *** Unable to open <path>".
void notemissing(StoreReport& report, StoreStep step, const std::string& path);
// A skipped record: the message, the record as read, "Record skipped.".
void noteskipped(StoreReport& report, const char* message, std::string_view record);
// The system's reason for an error number (NOTREGULAR included).
const char* errortext(int error);
