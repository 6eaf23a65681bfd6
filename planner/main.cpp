// duebook: the commands of the command line that end without the menus;
// else the banner, the data file, the optional due-date check ("-f"), then
// the main menu, from which every run ends.
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/nomemory.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"
#include "planner/cmdline.h"
#include "planner/duereport.h"
#include "planner/helppage.h"
#include "planner/loadsave.h"
#include "planner/mainmenu.h"
#include "planner/syncrun.h"
#include "planner/version.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/folderlock.h"
#include "store/records.h"

namespace {

// A terminal that goes away must not take unsaved changes with it.
void savebeforehangup() {
  if (changed == 1) savehangup();
}

// Every copy an earlier run left, in order, then one key wait.
void warnofhangupcopies() {
  const std::vector<std::string> copies = hangupcopies();
  if (copies.empty()) return;
  for (const std::string& copy : copies)
    conprintf("*** WARNING *** Changes that were not saved are kept in %s\n", copy.c_str());
  pressanykey();
  conwrite("\n");
}

// A line of the locks: its paths may come from a link another user made,
// so their control characters show as glyphs.
void writelockline(std::string_view line) {
  line.remove_suffix(1);
  conwritestored(line);
  conwrite("\n");
}

// Another planner holds a folder of the data, or a project.lck is no lock.
[[noreturn]] void folderheld(const FolderLocks& locks) {
  writelockline(locks.refusal);
  std::exit(1);
}

// A folder used without a lock is said once, and seen before the menus.
void warnofnolock(const FolderLocks& locks, bool duecheck) {
  if (locks.warnings.empty()) return;
  for (const std::string& warning : locks.warnings) writelockline(warning);
  // The due-date check's report stays on the screen below the line.
  if (duecheck) return;
  pressanykey();
  conwrite("\n");
}

}  // namespace

// Memory running out anywhere in the menus ends the run through nomemory.
int main(int argc, char** argv) try {
  // A reader that ends or a file size limit fails a write, never the run.
  ignorewritesignals();
  if (const int code = runcommandline(argc, argv); code >= 0) return code;
  const bool duecheck = duecheckasked(argc, argv);
  // The menus need the terminal: one too small is told so before anything
  // is read or written. The due-date check needs it only when it waits:
  // it is told so before the prompt of that wait.
  if (!duecheck) needterminal();
  usehelppage();
  sethanguphook(savebeforehangup);
  conprintf("DUEBOOK, Version %s.\n", plannerversion);
  // The paths once, for the whole run; makename's messages come where the
  // loading starts, after the warning about the hang-up copy.
  const std::vector<std::string> pathmessages = makepaths();
  // One planner per folder, from before the load to the end. The due check
  // only reads, so it may report on a folder it cannot have; it stops
  // where it would go on to the menus.
  const FolderLocks locks = lockdatafolders(datpath, lckpath);
  const bool held = locks.state != LOCKTAKEN;
  if (held && !duecheck) folderheld(locks);
  if (!held) {
    warnofnolock(locks, duecheck);
    warnofhangupcopies();
  }
  showpathmessages(pathmessages);
  if (duecheck) {
    // The report from the file; the records are read again, right after it,
    // only when the menus follow: before the key wait, so that nothing done
    // to the file while the planner waits changes what it holds. A load it
    // needs first shows its notes on the screen with their key waits; a
    // file not read whole ends nothing.
    if (reportbeforeload([] { loaddata(); return true; }) == 0) std::exit(0);
    if (held) folderheld(locks);
    // Without a terminal the key wait ends the run: nothing to load for.
    if (needterminal()) loadafterreport();
    conwrite("\nPress any key to continue");
    waitkey();
  } else {
    loaddata();
  }
  char today[9];
  startdate(today);
  syncatstart(today);
  mainmenu();
} catch (const std::bad_alloc&) {
  nomemory();
}
