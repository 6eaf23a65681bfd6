// The project data file: project.dat in the folder named by ORG_DATA.
//
// Records, one per line (LF or CR LF): "h" project header with its name,
// "d" date record of 43 characters (five dates and two flags), "t" task
// text, "w" wait text. The loader reports and skips bad records; the save
// writes project.tmp, syncs it, keeps the previous project.dat as
// project.bak and renames project.tmp over project.dat, so that a complete
// project.dat exists at every moment. Until the new project.dat is in
// place the older project.bak is kept as project.bak.old, so that a failed
// save can put everything back; store/fileops.h lets a test fail any step.
#pragma once

#include <string>

extern std::string datpath;
extern std::string tmppath;
extern std::string bakpath;
extern char startstamp[18];  // "yy/mm/dd hh:mm:ss"

void loaddata();
// Returns 1 when the data was written (or nothing had changed), 0 when the
// save failed: then project.dat and project.bak are as they were, changed
// stays 1 and the error has been shown.
int savedata();

void makename(const char* variable, const char* filename, std::string& result);
void addbackslash(std::string& directory);

// The hang-up copy: project.sav beside project.dat. savehangup writes the
// data in memory there (replacing an older copy) and touches neither
// project.dat nor project.bak; 1 when written (or nothing had changed, when
// nothing is written), 0 when it failed. It writes no messages.
extern std::string savpath;
int savehangup();
