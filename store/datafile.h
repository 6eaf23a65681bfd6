// The project data file: project.dat in the folder named by ORG_DATA
// (store/datapaths.h), its records as store/recordformat.h reads and
// writes them.
//
// The load reports and skips bad records. The save writes project.tmp,
// syncs it, keeps the previous project.dat as project.bak and renames
// project.tmp over project.dat (store/safereplace.h), so that a complete
// project.dat exists at every moment; before that it reads project.dat
// again and merges what another program saved since (store/merge.h).
//
// Nothing here talks to the user: a load or a save gives a StoreReport,
// whose notes the planner shows. Memory running out throws std::bad_alloc
// out of any of them; what then happens is the program's to decide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/storereport.h"

// The bytes last read from or written to the data file: the base against
// which a save tells whether someone else saved since (empty when there was
// no file).
extern std::string basebytes;
// Set when the data file exists but could not be read whole (it could not
// be opened, is not a regular file, or a read failed midway): every save
// then writes the run's copy instead, so the file is never replaced by less.
extern bool datanotread;

// The records of a data file's bytes appended to list as a load takes
// them, each skipped record noted in report.
void buildprojects(std::string_view bytes, Project*& list, StoreReport& report);

// The load of the data file at path into projectlist, which it empties
// first, with changed set to 0; its bytes become basebytes, and datanotread
// is set when a file was there but could not be read whole. What path is
// as it is read (a file, or a link and the file it leads to) is noted for
// every later save to check before it replaces the file. The notes are
// the ones the planner shows after its banner, with their key waits.
// changed is left at 0: skipped records (report.skipped) make the data one
// to save, which the caller marks once the user has seen the reports.
StoreReport loadfile(const std::string& path);

// Writes the records of projectlist to path by the crash-safe save. On
// failure the note is the "*** ERROR *** ..." line, and path, bakpath and
// tmppath are as they were. changed is the caller's.
//
// Before writing, the file at path is read again: when it differs from
// basebytes, someone saved since, and the records are merged with it
// (store/merge.h) into projectlist first (report.merged); keep, the project
// a screen holds, stays in the list whatever the merge finds. A file that
// has gone missing is no change. A path that is a symbolic link stays one:
// the file it points to is replaced, through a temporary file in that
// file's folder, and project.bak is made in that folder. With datanotread
// set, the data goes to the run's copy (copypath) instead, with a note that names it; so it
// does, with a note that says why, when path is not the kind of thing it
// was at the load (a regular file, or a link to the same file) or its
// link leads into a folder that is missing.
StoreReport savefile(const std::string& path, const Project* keep = nullptr);

// The hang-up copy: writes the data in memory beside project.dat, as the
// run's copy (copypath), and touches neither project.dat nor project.bak;
// 1 when written (or nothing had changed, when nothing is written), 0 when
// it failed.
int savehangup();

// The run's copy of its data beside project.dat, written by the hang-up
// copy or by a save that must not replace the data file: empty until the
// run writes one. Its first write takes the first free name of savpath,
// savpath.1, savpath.2, ... (made anew, never through a link), so that no
// copy of another run is ever replaced; later writes of the run replace
// its own copy. A load starts a run without one.
extern std::string copypath;

// The copies in the data folder that runs left, in the order savpath,
// savpath.1, savpath.2, ...
std::vector<std::string> hangupcopies();
