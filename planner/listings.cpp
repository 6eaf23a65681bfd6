// The listing menu and the unfinished-task listings: one task card at a
// time, any key for the next, Esc to stop.
#include "planner/listings.h"

#include <string>
#include <utility>

#include "console/choice.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/screen.h"
#include "planner/agenda.h"
#include "planner/duereport.h"
#include "planner/filecommands.h"
#include "planner/find.h"
#include "planner/keyline.h"
#include "planner/projects.h"
#include "planner/taskcard.h"
#include "planner/loadsave.h"
#include "planner/undo.h"
#include "store/taskdates.h"

namespace {

const ScreenText listmenutexts[] = {
    {6, 26, "DUEBOOK PROGRAM"},
    {8, 22, "List Unfinished tasks"},
    {10, 17, "Do you want to..."},
};

// Each item's line is a click region for its digit.
const ScreenText listmenuitems[] = {
    {12, 21, "1 - list tasks for One project"},
    {13, 21, "2 - list all Unfinished tasks"},
    {14, 21, "3 - List all overdue tasks"},
    {15, 21, "4 - list Due dates"},
    {16, 21, "0 - Return to main menu"},
};

constexpr ScreenText listmenuprompt = {18, 17, "Enter the number of your choice (0-4):"};

// The keys of the items (One, Unfinished, List, Due, Return), the hidden
// file commands q, e and w, Z to undo, and Esc; F, f and / find tasks, N
// and n show the week ahead.
constexpr std::string_view listmenukeys = "OULRQEWDZoulrqewdz01234Ff/Nn\x1b";

constexpr const char* nomoretasks = "No more tasks.  Press any key to return to menu.";
constexpr const char* notasksfound = "No tasks found.  Press any key to return to menu.";

void showduedates() {
  newscreen();
  Pager pager;
  duereport(&pager);
  conwrite("\nPress any key to continue");
  waitkey();
}

}  // namespace

// The items return to the main menu; undo, find and the week ahead
// return here, undo with what it undid on row 24.
void listmenu() {
  std::string note;
  for (;;) {
    showmenu(listmenutexts, listmenuitems, listmenukeyline, listmenuprompt);
    showmenunote(std::exchange(note, {}));
    switch (menuchoice(listmenuprompt, listmenukeys)) {
      case '1': case 'o': listproject(); break;
      case '2': case 'u': listunfinished(nullptr, "List all unfinished tasks"); break;
      case '3': case 'l': listoverdue(); break;
      case '4': case 'd': showduedates(); break;
      case 'q': quitabandon(); break;
      case 'e': exitupdate(); break;
      case 'w': writekeep(); break;
      case 'z': note = undolast(openproject); continue;
      case 'f': case '/':
        showmenu(listmenutexts, listmenuitems, listmenukeyline, listmenuprompt);
        findtasks();
        continue;
      case 'n': weekahead(); continue;
      default: break;  // 0, r, Esc: back to the main menu
    }
    return;
  }
}

void listproject() {
  Project* project = selectproject();
  if (project == nullptr) return;
  const std::string title = "Unfinished tasks for " + std::string(projectname(project));
  for (const Task* task = project->tasks; task != nullptr; task = task->next) {
    if (taskdone(task)) continue;
    if (taskcard(project, task, title) == 0) return;
  }
  // With no open task the message stands on the selection screen.
  showat(22, 1, nomoretasks);
  waitkey();
}

void listunfinished(const char* limit, const char* title) {
  bool shown = false;
  for (const Project* project = projectlist; project != nullptr; project = project->next) {
    for (const Task* task = project->tasks; task != nullptr; task = task->next) {
      if (taskdone(task)) continue;
      if (limit != nullptr && !taskisdue(task, limit)) continue;
      shown = true;
      if (taskcard(project, task, title) == 0) return;
    }
  }
  showat(22, 1, shown ? nomoretasks : notasksfound);
  waitkey();
}

void listoverdue() {
  // Against the clock of this moment, not the day of start-up.
  char today[9];
  currentdate(today);
  listunfinished(today, "List of Overdue tasks");
}
