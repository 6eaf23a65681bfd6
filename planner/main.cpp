// duebook: the banner, the data file, the optional due-date check ("-f"),
// then the main menu, from which every run ends.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"
#include "fileprompt/fileexists.h"
#include "planner/duereport.h"
#include "planner/mainmenu.h"
#include "store/datafile.h"
#include "store/records.h"

namespace {

constexpr const char* version = "2.21";

// A terminal that goes away must not take unsaved changes with it.
void savebeforehangup() {
  if (changed == 1) savehangup();
}

// The path of the hang-up copy, built as the loader builds its paths but
// without the loader's messages, so that the warning can follow the banner.
std::string hangupcopypath() {
  const char* folder = std::getenv("ORG_DATA");
  std::string path;
  if (folder != nullptr && folder[0] != '\0') {
    path = folder;
    addbackslash(path);
  }
  return path + "project.sav";
}

void warnofhangupcopy() {
  const std::string path = hangupcopypath();
  if (fileexists(path.c_str()) == 0) return;
  conprintf("*** WARNING *** Changes that were not saved are kept in %s\n", path.c_str());
  conwrite("Press any key to continue.");
  waitkey();
  conwrite("\n");
}

}  // namespace

int main(int argc, char** argv) {
  sethanguphook(savebeforehangup);
  conprintf("DUEBOOK, Version %s.\n", version);
  warnofhangupcopy();
  loaddata();
  if (argc > 1 && std::strcmp(argv[1], "-f") == 0) {
    if (duereport() == 0) std::exit(0);
    conwrite("\nPress any key to continue");
    waitkey();
  }
  mainmenu();
}
