// Runs one task form on the first project of the data file, then saves.
//
//   taskforms_driver new|update
//
// Before the save it writes every task of that project, in list order, to
// forms.out in the data folder as "[description][waitingfor]", so that a
// test sees the texts exactly as held in memory. Exit code: 0 when nothing
// changed, 3 when a change was saved, 1 when the save failed, 2 when there
// is no project.
#include <cstdio>
#include <string>
#include <string_view>

#include "planner/taskforms.h"
#include "planner/loadsave.h"
#include "store/datapaths.h"
#include "store/records.h"

static void dumptasks(const Project* project) {
  std::string path;
  makename("ORG_DATA", "forms.out", path);
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return;
  for (const Task* task = project->tasks; task; task = task->next)
    std::fprintf(out, "[%s][%s]\n", std::string(taskdescription(task)).c_str(),
                 std::string(taskwaitingfor(task)).c_str());
  std::fclose(out);
}

int main(int argc, char** argv) {
  showpathmessages(makepaths());
  loaddata();
  if (!projectlist) return 2;
  const std::string_view form = argc > 1 ? argv[1] : "new";
  if (form == "update")
    updatetask(projectlist);
  else
    newtask(projectlist);
  dumptasks(projectlist);
  const bool waschanged = changed != 0;
  if (!savedata()) return 1;
  return waschanged ? 3 : 0;
}
