// The store's loads and saves with their messages on the screen.
#include "planner/loadsave.h"

#include <cstdio>
#include <new>

#include "base/nomemory.h"
#include "calendar/clock.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/output.h"
#include "store/datafile.h"
#include "store/datapaths.h"

namespace {

void shownotes(const StoreReport& report) {
  for (const StoreNote& note : report.notes) {
    conwrite(note.text);
    if (note.keywait) waitkey();
  }
}

}  // namespace

void makename(const char* variable, const char* filename, std::string& result) {
  std::string message;
  joinname(variable, filename, result, message);
  std::fputs(message.c_str(), stderr);
}

void showpathmessages(const std::vector<std::string>& messages) {
  for (const std::string& message : messages) std::fputs(message.c_str(), stderr);
}

void loaddata() try {
  timestamp(startstamp);
  const StoreReport report = loadfile(datpath);
  shownotes(report);
  if (report.skipped != 0) changed = 1;
} catch (const std::bad_alloc&) {
  nomemory();
}

int savedata() try {
  newscreen();
  if (changed == 0) {
    conwrite("No updates were done \n");
    return 1;
  }
  conwrite("Writing output file...\n");
  const StoreReport report = savefile(datpath);
  shownotes(report);
  if (report.failed != StoreStep::none) return 0;
  if (report.merged) conwrite("Merged with changes saved elsewhere since the file was read.\n");
  conwrite("Done.\n");
  changed = 0;
  return 1;
} catch (const std::bad_alloc&) {
  nomemory();
}
