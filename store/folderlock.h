// One planner per data folder: an exclusive lock on project.lck, held from
// the start to the end of the run, in the data folder and, when project.dat
// is a symbolic link into another folder, in that folder too, where the
// saves are written.
//
// The lock is a flock on the file, so the kernel drops it however the
// holder ends: it is never stale, and the file is never deleted. The file
// holds one line, "<pid> <host>", naming the holder for the message of a
// second planner. Only a plain file this user may write is a lock: a link,
// a FIFO, a folder or a file the user may not write in its place is
// refused, never followed or used read-only.
#pragma once

#include <string>
#include <vector>

constexpr int LOCKTAKEN = 0;    // this process holds the lock now
constexpr int LOCKINUSE = 1;    // another process holds it
constexpr int LOCKNONE = 2;     // no lock can be had here (the file cannot
                                // be created in the folder, or the file
                                // system takes no locks): the folder is
                                // used without one
constexpr int LOCKREFUSED = 3;  // the file is no lock (not a plain file
                                // this user may write): the folder must
                                // not be used

// Takes the lock on the file at path, creating the file when missing. told
// says what was found: with LOCKINUSE who holds the lock ("duebook process
// <pid> on <host>", or "another duebook" when the file does not say), with
// LOCKNONE and LOCKREFUSED why ("Read-only file system", "it is a symbolic
// link"). A process takes each lock once; it keeps every lock it takes.
int lockfolder(const std::string& path, std::string& told);

// What the start's locks found, for the planner to show.
struct FolderLocks {
  int state = LOCKTAKEN;  // LOCKINUSE or LOCKREFUSED: the run writes nothing
  std::string refusal;    // then the line that says so, its line end included
  std::vector<std::string> warnings;  // one line for each folder used
                                      // without a lock
};

// Locks the folder of datafile through lockfile, then, when datafile is a
// symbolic link whose chain ends in another folder, that folder's
// project.lck. The refusal is "*** ERROR *** <data file> is in use by
// <holder>" (the data file whose folder is held: datafile, or the file its
// link leads to) or "*** ERROR *** <lock file> cannot be used as a lock:
// <reason>"; a warning is "*** WARNING *** no lock on <folder>: <reason>".
FolderLocks lockdatafolders(const std::string& datafile, const std::string& lockfile);

// Gives up every lock this process holds (the end of the process does the
// same).
void unlockfolder();
