// The menu of one project: browse its open or all tasks card by card, add,
// update or delete a task, print the report, move a task to another
// project, undo; q, e and w reach the file commands.
#include "planner/projectmenu.h"

#include <cstring>
#include <string>
#include <utility>

#include "console/choice.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/screen.h"
#include "planner/filecommands.h"
#include "planner/find.h"
#include "planner/keyline.h"
#include "planner/report.h"
#include "planner/taskcard.h"
#include "planner/taskforms.h"
#include "planner/loadsave.h"
#include "planner/movetask.h"
#include "planner/undo.h"
#include "store/datafile.h"
#include "store/taskdates.h"

namespace {

const ScreenText projectmenutexts[] = {
    {6, 26, "DUEBOOK PROGRAM"},
    {8, 25, "Process a Project"},
    {11, 17, "Do you want to..."},
};

// Each item's line is a click region for its digit.
const ScreenText projectmenuitems[] = {
    {13, 21, "1 - list unfinished Tasks"},
    {14, 21, "2 - List all tasks"},
    {15, 21, "3 - Add a new task"},
    {16, 21, "4 - Update a task"},
    {17, 21, "5 - Print the current project"},
    {18, 21, "0 - Return to main menu"},
};

constexpr ScreenText projectmenuprompt = {20, 17, "Enter the number of your choice (0-5):"};

// The capitals of the items (Tasks, List, Add, Update, Print, Return), the
// hidden file commands q, e and w, Move and Undo, and Esc; F, f and /
// find tasks.
constexpr std::string_view projectmenukeys = "TLAUPRQEWMZtlauprqewmz012345Ff/\x1b";

constexpr std::size_t maxtitle = 80;

// "Project:  " and the name without trailing blanks, at most 80 characters.
std::string headingtext(const Project* project) {
  char name[sizeof project->name];
  std::memcpy(name, project->name, sizeof name);
  name[sizeof name - 1] = '\0';
  trimright(name);
  std::string heading = std::string("Project:  ") + name;
  if (heading.size() > maxtitle) heading.resize(maxtitle);
  return heading;
}

void browse(Project* project, const char* titlestart, bool openonly, const char* closing) {
  std::string title = titlestart + std::string(projectname(project));
  if (title.size() > maxtitle) title.resize(maxtitle);
  for (const Task* task = project->tasks; task != nullptr; task = task->next) {
    if (openonly && taskdone(task)) continue;
    if (taskcard(project, task, title) == 0) return;
  }
  showat(22, 1, closing);
  waitkey();
}

void showprojectmenu(const std::string& heading) {
  showmenu(projectmenutexts, projectmenuitems, projectmenukeyline, projectmenuprompt);
  const int column = 40 - int(heading.size()) / 2;
  showstoredat(9, int16_t(column < 1 ? 1 : column), heading);
}

// While the menu is open, a save that merges changes saved elsewhere keeps
// its project, to which the menu holds a pointer.
class OpenProject {
 public:
  explicit OpenProject(const Project* project) : previous_(openproject) { openproject = project; }
  ~OpenProject() { openproject = previous_; }
  OpenProject(const OpenProject&) = delete;
  OpenProject& operator=(const OpenProject&) = delete;

 private:
  const Project* previous_;
};

}  // namespace

void projectmenu(Project* project) {
  const OpenProject open(project);
  const std::string heading = headingtext(project);
  std::string note;  // for row 24 of the menu drawn next: what Z undid
  for (;;) {
    showprojectmenu(heading);
    showmenunote(std::exchange(note, {}));
    const char choice = menuchoice(projectmenuprompt, projectmenukeys);
    newscreen();
    switch (choice) {
      case '1': case 't': browseopen(project); break;
      case '2': case 'l': browseall(project); break;
      case '3': case 'a': newtask(project); break;
      case '4': case 'u': updatetask(project); break;
      case '5': case 'p': printproject(project); break;
      case 'w': writekeep(); break;
      case 'q': quitabandon(); break;
      case 'e': exitupdate(); break;
      case 'm': note = movetask(project); break;
      case 'z': note = undolast(project); break;
      case 'f': case '/':
        showprojectmenu(heading);
        findtasks();
        break;
      default: return;  // 0, r, Esc
    }
  }
}

void browseopen(Project* project) {
  browse(project, "Open tasks for ", true, "No (more) tasks found.  Press any key to return to menu.");
}

void browseall(Project* project) {
  browse(project, "All tasks for ", false, "No (more) items found.  Press any key to return to menu.");
}
