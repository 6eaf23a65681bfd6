// One planner per data folder: an exclusive lock on project.lck, held from
// the start to the end of the run.
//
// The lock is a flock on the file, so the kernel drops it however the
// holder ends: it is never stale, and the file is never deleted. The file
// holds one line, "<pid> <host>", naming the holder for the message of a
// second planner.
#pragma once

#include <string>

constexpr int LOCKTAKEN = 0;  // this process holds the lock now
constexpr int LOCKINUSE = 1;  // another process holds it
constexpr int LOCKNONE = 2;   // no lock can be had here (read-only folder,
                              // no locks on the file system, not a regular
                              // file): the folder is used without one

// Takes the lock on the file at path, creating the file when missing. When
// the lock is in use, holder receives "duebook process <pid> on <host>",
// or "another duebook" when the file does not say who holds it.
int lockfolder(const std::string& path, std::string& holder);
// Gives the lock up (the end of the process does the same).
void unlockfolder();
