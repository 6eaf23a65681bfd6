// The paths of the data files: project.dat, project.tmp, project.bak, the
// hang-up copy project.sav, the folder lock project.lck and the vdir sync's
// state project.syn, all in the
// folder that ORG_DATA names. makepaths builds them once, at start, as
// absolute paths; everything else reads them.
#pragma once

#include <string>
#include <vector>

#include "base/pathfolder.h"  // addbackslash

extern std::string datpath;
extern std::string tmppath;
extern std::string bakpath;
extern std::string savpath;
extern std::string lckpath;
extern std::string synpath;

// result = the folder named by the environment variable, ended by
// addbackslash, then filename. When the variable is not set, result is
// filename alone and message is the text makename writes about it; else
// message is empty.
void joinname(const char* variable, const char* filename, std::string& result, std::string& message);

// Builds datpath, tmppath, bakpath, savpath, lckpath and synpath from ORG_DATA,
// against the current directory where it is relative, empty or not set. Gives the
// messages of makename for the first three, in that order (three when
// ORG_DATA is not set, none when it is), for the caller to write to
// standard error; savpath, lckpath and synpath add none.
std::vector<std::string> makepaths();

// Whether path names one of the data folder's own files (project.dat and
// what it links to, project.bak, .tmp, .lck, .syn, a project.sav copy),
// whether it exists yet or not: nothing else may be written over them.
bool isdatafile(const std::string& path);
