// The state of a vdir sync, project.syn in the data folder: the vdir's
// absolute path and, for each item last synced, its UID, its file name,
// the fingerprint of its bytes and the task as it was then (its project's
// name and its record lines, as project.dat holds them).
//
//   duebook sync 1
//   v<folder>
//   u<uid>            one item: its UID, file and fingerprint lines,
//   f<file name>      then the records of a data file holding the one
//   s<fingerprint>    task ("h" its project, "d", "t", "w")
//   h<project>
//   d<dates and flags>
//   t<description>
//   w<waiting-for note>
#pragma once

#include <string>
#include <vector>

#include "store/records.h"

struct SyncedItem {
  std::string uid;
  std::string file;
  std::string fingerprint;
  std::string project;
  Task task{};  // no links
};

struct SyncState {
  std::string folder;  // empty: no state yet
  std::vector<SyncedItem> items;
};

// Reads the state at path into state: true when read (a missing file is an
// empty state), false with the reason when it cannot be read or is not a
// state file.
bool readsyncstate(const std::string& path, SyncState& state, std::string& error);
// The text of a state file.
std::string formatsyncstate(const SyncState& state);
