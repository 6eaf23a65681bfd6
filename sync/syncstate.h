// The state of a vdir sync, project.syn in the data folder: the vdir's
// absolute path and, for each item last synced, its UID, its file name,
// the fingerprint of its bytes and the task as it was then (its project's
// name and its record lines, as project.dat holds them).
//
//   duebook sync 1
//   v<folder>
//   u<uid>            each item: its UID, file and fingerprint lines, and
//   f<file name>      its file's identity when known
//   s<fingerprint>
//   i<device> <inode> <size> <modified, ns>
//   ...
//   =                 then the items' tasks in the same order, as the
//   h<project>        records of a data file with a project for each
//   d<dates and flags>
//   t<description>
//   w<waiting-for note>
//   ...
#pragma once

#include <string>
#include <vector>

#include "base/outcome.h"
#include "store/fileops.h"
#include "store/records.h"

struct SyncedItem {
  std::string uid;
  std::string file;
  std::string fingerprint;
  // The file's identity when its bytes had that fingerprint: a file that
  // still has it is not read again (none for a file written too recently
  // to tell a later change of the same size within the clock's tick).
  FileIdentity identity;
  std::string project;
  Task task{};  // no links
};

struct SyncState {
  std::string folder;  // empty: no state yet
  std::vector<SyncedItem> items;
};

// Reads the state at path into state: done when read (a missing file is an
// empty state), else why not ("<path>: <reason>").
Outcome readsyncstate(const std::string& path, SyncState& state);
// The text of a state file.
std::string formatsyncstate(const SyncState& state);
