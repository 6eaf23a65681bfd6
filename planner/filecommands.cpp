// The three file commands that every menu reaches.
#include "planner/filecommands.h"

#include <cstdlib>

#include "console/forms.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/screen.h"
#include "planner/loadsave.h"
#include "store/records.h"

namespace {

const ScreenText quittexts[] = {
    {6, 26, "DUEBOOK PROGRAM"},
    {8, 19, "Quit and Abandon any Updates"},
    {10, 17, "WARNING:  Updated file not saved"},
    {12, 18, "Are you sure you want to quit?"},
};

void waitaftersave() {
  conwrite("\n\nPress any key to continue\n");
  waitkey();
}

// The warning screen: true when the user answers yes.
bool quitconfirmed() {
  newscreen();
  showtexts(quittexts);
  int16_t answer = 0;
  flagfield(12, 55, &answer);
  editfields();
  return answer != 0;
}

}  // namespace

void writekeep() {
  savedata();
  waitaftersave();
}

void exitupdate() {
  if (savedata() != 0) std::exit(0);
  // The save failed: its message stays readable, and every change is still
  // in memory for another try.
  waitaftersave();
}

void quitabandon() {
  if (changed != 0 && !quitconfirmed()) return;
  newscreen();
  std::exit(1);
}
