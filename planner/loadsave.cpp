// The store's loads and saves with their messages on the screen.
#include "planner/loadsave.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/nomemory.h"
#include "calendar/clock.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"
#include "planner/storenotes.h"
#include "planner/syncrun.h"
#include "planner/undo.h"
#include "store/datafile.h"
#include "store/datapaths.h"

// Puts the store's loads and saves on the screen and keeps the day the run counts from. A load
// stamps startstamp unless stampbeforereport has just done so; startdate and startday read that
// stamp, while currentdate asks the clock again. savedata writes only when changed is set.
char startstamp[18];
const Project* openproject = nullptr;

namespace {

// The login report took startstamp, and no load has run since.
bool reportstamped = false;

// The DateText a stamp begins with.
void dateofstamp(const char* stamp, char (&date)[9]) {
  // "26/12/22 09:30:00" gives "26/12/22": eight characters, then the terminator.
  std::memcpy(date, stamp, 8);
  date[8] = '\0';
}

}  // namespace

void startdate(char (&date)[9]) { dateofstamp(startstamp, date); }

bool startday(DayNumber& day) {
  char today[9];
  startdate(today);
  return textdaynumber(today, day);
}

void currentdate(char (&date)[9]) {
  char stamp[18];
  timestamp(stamp);
  dateofstamp(stamp, date);
}

void makename(const char* variable, const char* filename, std::string& result) {
  std::string message;
  joinname(variable, filename, result, message);
  std::fputs(message.c_str(), stderr);
}

void showpathmessages(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) std::fputs(message.c_str(), stderr);
}

void stampbeforereport() {
  timestamp(startstamp);
  reportstamped = true;
}

StoreReport loadrecords() {
  if (!reportstamped) timestamp(startstamp);
  // Cleared by whichever load runs first: a later load takes a fresh stamp, and loadafterreport
  // does nothing when the report has already loaded.
  reportstamped = false;
  return loadfile(datpath);
}

void loaddata() try {
  const StoreReport report = loadrecords();
  shownotes(report);
  // Without this, savedata would find nothing to write and leave the file as it was read.
  if (report.skipped != 0) changed = 1;
} catch (const std::bad_alloc&) {
  nomemory();
}

void loadafterreport() {
  if (reportstamped) loaddata();
}

int savedata() try {
  newscreen();
  char today[9];
  startdate(today);
  syncbeforesave(today);
  if (changed == 0) {
    conwrite("No updates were done \n");
    syncaftersave(true);
    return 1;
  }
  conwrite("Writing output file...\n");
  const StoreReport report = savefile(datpath, openproject);
  if (report.merged) endundo();  // the data is the merge's now, failed write or not
  shownotes(report);
  // A save with report.beside set tells the sync false, yet still clears changed and returns 1.
  syncaftersave(report.failed == StoreStep::none && !report.beside);
  if (report.failed != StoreStep::none) return 0;
  if (report.merged) conwrite("Merged with changes saved elsewhere since the file was read.\n");
  conwrite("Done.\n");
  changed = 0;
  return 1;
} catch (const std::bad_alloc&) {
  nomemory();
}
