// The planner's tasks (projectlist) and a vdir kept in step, both ways,
// against the state of the last sync (project.syn), losing nothing:
//
// - A task and an item pair by the state's UID. Tasks the planner changed
//   are a base task gone and a new one; they pair back into their item when
//   they are in the same project and share the description, else the
//   original date due, where each side has exactly one candidate.
// - Changed on one side only: that side's version goes to the other.
//   Changed on both: both stay (the item keeps the folder's version and its
//   UID; the planner's version becomes a new item). Deleted on one side and
//   unchanged on the other: deleted on the other. Deleted on one side and
//   changed on the other: the changed one stays, on both sides.
// - Tasks and items new on both sides (all of them, at a first sync) pair by
//   UID, else by project, description and due date, so that a sync cut
//   short before its state was written makes no doubles; a pair takes the
//   item's values for the properties it has. What stays unpaired becomes a
//   new item or a new task. A first sync deletes nothing.
// - An item whose file stops parsing is not deleted: it waits, as it was,
//   for its file to parse again. A folder that holds none of the items of
//   the last sync (a folder not mounted, a sync tool that emptied it) is
//   an error, and nothing is deleted.
//
// The folder is written during the sync; the state is the caller's to
// write once project.dat holds the sync's tasks, never before.
#pragma once

#include <string>
#include <vector>

#include "sync/syncstate.h"

struct SyncRun {
  int taken = 0;    // tasks added, changed or deleted in projectlist
  int written = 0;  // files written or deleted in the folder
  int twice = 0;    // items changed on both sides, kept twice
  std::vector<std::string> errors;  // "<path>: <reason>", each a file left alone
  bool failed = false;              // nothing synced: errors say why
  SyncState state;                  // the state to write after project.dat
  bool statechanged = false;        // it differs from the state read
};

// Syncs projectlist with the vdir at folder (an absolute path), against
// the state at statepath; today is the DateText of the sync's day. Sets
// changed to 1 when it changed a task. Memory running out throws
// std::bad_alloc.
SyncRun syncvdir(const std::string& folder, const std::string& statepath, const char* today);
// The same with the state of the last sync read already; the sync takes
// what it needs of it.
SyncRun syncvdir(const std::string& folder, SyncState& old, const char* today);

// Writes the run's state to statepath, crash-safely: done, or why not (the
// previous state then stays).
Outcome savesyncstate(const SyncRun& run, const std::string& statepath);

// The line of a run that changed something, "N taken, M written, K kept
// twice"; empty when nothing changed.
std::string synccounts(const SyncRun& run);
