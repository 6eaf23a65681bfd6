// The main menu.
#include "planner/mainmenu.h"

#include <string>
#include <utility>

#include "console/choice.h"
#include "console/keys.h"
#include "console/screen.h"
#include "planner/filecommands.h"
#include "planner/find.h"
#include "planner/keyline.h"
#include "planner/listings.h"
#include "planner/loadsave.h"
#include "planner/projects.h"
#include "planner/undo.h"

namespace {

// Runs the top menu as an endless loop: a pass redraws the whole screen, waits for one choice and
// hands control to the listing, project or file command behind it. A command that returns lands
// back in the loop, which keeps no state between passes. The loop has no exit of its own, so the
// run can end only inside a command.
const ScreenText mainmenutexts[] = {
    {6, 26, "DUEBOOK PROGRAM"},
    {8, 29, "Main Menu"},
    {10, 17, "Do you want to..."},
};

// Each item's line is a click region for its digit.
const ScreenText mainmenuitems[] = {
    {12, 21, "1 - List unfinished tasks"},
    {13, 21, "2 - Select a project"},
    {14, 21, "3 - Add a new project"},
    {15, 21, "4 - Delete a project"},
    {16, 21, "5 - Write file and keep running"},
    {17, 21, "6 - Quit and abandon any updates"},
    {18, 21, "7 - Exit and update project file"},
};

constexpr ScreenText mainmenuprompt = {20, 17, "Enter the number of your choice (1-7):"};

// The capital letters begin the items' words: List, Select, Add, Delete,
// Write, Quit, Exit; Z undoes; F, f and / find tasks.
constexpr std::string_view mainmenukeys = "LSADWQEZlsadwqez1234567Ff/\x1b";

}  // namespace

void mainmenu() {
  std::string note;  // for row 24 of the menu drawn next: what Z undid
  for (;;) {
    showmenu(mainmenutexts, mainmenuitems, mainmenukeyline, mainmenuprompt);
    showmenunote(std::exchange(note, {}));
    switch (menuchoice(mainmenuprompt, mainmenukeys)) {
      case '1': case 'l': listmenu(); break;
      case '2': case 's': chooseproject(); break;
      case '3': case 'a': newproject(); break;
      case '4': case 'd': deleteproject(); break;
      case '5': case 'w': writekeep(); break;
      case '6': case 'q': case KEY_ESC: quitabandon(); break;
      case '7': case 'e': exitupdate(); break;
      case 'z': note = undolast(openproject); break;
      case 'f': case '/':
        showmenu(mainmenutexts, mainmenuitems, mainmenukeyline, mainmenuprompt);
        findtasks();
        break;
      default: break;
    }
  }
}
