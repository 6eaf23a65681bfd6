// The vdir sync (sync/vdirsync.h) as the planner runs it: the syncs of a
// planner whose data folder has a project.syn
// naming a vdir: at start, after the load, and at each save, before it
// writes. project.syn is written only after project.dat holds the tasks the
// sync took, so that it is never ahead of the data file.
#pragma once

#include <string>

#include "sync/vdirsync.h"

// Writes the state of a run that changed it to project.syn: done, or why
// not.
Outcome writesyncstate(const SyncRun& run);

// For a planner that holds the lock, once the data is loaded: when
// project.syn names a folder, syncs it, saves project.dat at once when the
// sync took tasks, and syncs at every save from then on. Its problems are
// shown with a key wait. today: the DateText of the day
// the planner started on.
void syncatstart(const char* today);

// For a save: syncs before the save writes, when the planner syncs; the
// problems go among the save's messages and the save goes on.
void syncbeforesave(const char* today);
// After the save: writes the state of the sync before it when project.dat
// holds its tasks (saved: written, or nothing to write).
void syncaftersave(bool saved);
