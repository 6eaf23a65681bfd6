// Choosing, deleting and adding projects; the selection they show is
// planner/projectselect.h.
#include "planner/projects.h"

#include <cstring>

#include "console/forms.h"
#include "console/screen.h"
#include "planner/projectmenu.h"
#include "planner/undo.h"

namespace {

// Runs the dialogues that choose, delete and add a project. Choosing and deleting start from
// selectproject, where null means nothing was picked; adding fills a fresh record that joins the
// list only once it has a name. Deleting and adding both record the step for undo and then set
// changed.
const ScreenText newprojecttexts[] = {
    {6, 26, "DUEBOOK PROGRAM"},
    {8, 25, "Add a New Project"},
    {10, 16, "Enter the project:"},
};

constexpr int newnamewidth = 37;

// A leading blank also counts as empty, since only the first character is tested.
bool nameisempty(const char* name) { return name[0] == ' ' || name[0] == '\0'; }

}  // namespace

void deleteproject() {
  Project* project = selectproject();
  if (project == nullptr) return;
  newscreen();
  const std::string_view name = projectname(project);
  showat(1, 1, "Are you sure you want to delete");
  showstoredat(1, 33, name);
  int16_t answer = 0;
  // With a 5-letter name in columns 33 to 37, the flag field lands in column 40.
  flagfield(1, int16_t(35 + name.size()), &answer);
  editfields();
  if (answer == 0) return;
  unlinkproject(project);
  recorddeletedproject(project);
  changed = 1;
}

void chooseproject() {
  Project* project = selectproject();
  if (project != nullptr) projectmenu(project);
}

void newproject() {
  Project* project = newprojectrecord();
  std::memset(project->name, ' ', newnamewidth);
  project->name[newnamewidth] = '\0';

  newscreen();
  showtexts(newprojecttexts);
  textfield(10, 37, project->name);
  if (editfields() == 0) {
    discardproject(project);
    return;
  }
  trimright(project->name);
  if (nameisempty(project->name)) {
    discardproject(project);
    return;
  }
  pushproject(project);
  recordaddedproject(project);
  changed = 1;
  projectmenu(project);
}
