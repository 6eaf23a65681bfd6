// The undo history: a stack of the changes of this run, each holding what
// its reversal needs, and the reversals by the store's own list functions.
#include "planner/undo.h"

#include <memory>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace {

enum class Change { addedtask, changedtask, deletedtask, movedtask, addedproject, deletedproject };

struct DiscardRecord {
  void operator()(Task* task) const { discardtask(task); }
  void operator()(Project* project) const { discardproject(project); }
};
using OwnedTask = std::unique_ptr<Task, DiscardRecord>;
using OwnedProject = std::unique_ptr<Project, DiscardRecord>;

// One change. The pointers that are not owned name records in the lists:
// by the order of the undos they are where the change left them.
struct UndoEntry {
  Change change;
  Project* project = nullptr;  // the task's project (a moved one's first); the project added
  Task* task = nullptr;        // the task added, changed or moved
  Task* after = nullptr;       // the task it stood behind in project; null when first
  Project* to = nullptr;       // the project a moved task went to
  OwnedTask kept{};            // a changed task as it was; a deleted task itself
  OwnedProject keptproject{};  // a deleted project, with its tasks
};

std::vector<UndoEntry> history;

constexpr std::size_t rowwidth = 80;

// "Undone: <what> task <d><rest>" within the row: the description gives
// way first, then the end.
std::string tasktext(const char* what, std::string_view description, const std::string& rest) {
  std::string text = std::string("Undone: ") + what + " task ";
  const std::size_t fixed = text.size() + rest.size();
  if (fixed + description.size() > rowwidth) description = description.substr(0, fixed < rowwidth ? rowwidth - fixed : 0);
  text += description;
  text += rest;
  return text;
}

std::string in(const Project* project) { return " in " + std::string(projectname(project)); }

// The task's fields as they were, its place as it was.
void restoretask(UndoEntry& entry) {
  unlinktask(entry.project, entry.task);
  *entry.task = *entry.kept;
  inserttask(entry.project, entry.task, entry.after);
}

// Reverses the entry and says what it reversed.
std::string reverse(UndoEntry& entry) {
  switch (entry.change) {
    case Change::addedtask: {
      std::string text = tasktext("added", taskdescription(entry.task), in(entry.project));
      unlinktask(entry.project, entry.task);
      discardtask(entry.task);
      return text;
    }
    case Change::changedtask:
      restoretask(entry);
      return tasktext("changed", taskdescription(entry.task), in(entry.project));
    case Change::deletedtask: {
      Task* task = entry.kept.release();
      inserttask(entry.project, task, entry.after);
      return tasktext("deleted", taskdescription(task), in(entry.project));
    }
    case Change::movedtask:
      unlinktask(entry.to, entry.task);
      inserttask(entry.project, entry.task, entry.after);
      return tasktext("moved", taskdescription(entry.task),
                      " from " + std::string(projectname(entry.project)) + " to " + std::string(projectname(entry.to)));
    case Change::addedproject: {
      std::string text = "Undone: added project " + std::string(projectname(entry.project));
      removeproject(entry.project);
      return text;
    }
    case Change::deletedproject: {
      Project* project = entry.keptproject.release();
      insertproject(project, project->prev);  // its own links are those of its place
      return "Undone: deleted project " + std::string(projectname(project));
    }
  }
  return {};
}

}  // namespace

void recordaddedtask(Project* project, Task* task) {
  history.push_back({.change = Change::addedtask, .project = project, .task = task});
}

void recordtaskchange(Project* project, Task* task) {
  OwnedTask was(copytaskrecord(*task));
  history.push_back(
      {.change = Change::changedtask, .project = project, .task = task, .after = task->prev, .kept = std::move(was)});
}

void recorddeletedtask(Project* project, Task* task) {
  OwnedTask kept(task);  // discarded, not lost, should the history not take it
  history.push_back({.change = Change::deletedtask, .project = project, .after = task->prev, .kept = std::move(kept)});
}

void recordmovedtask(Task* task, Project* from, Task* after, Project* to) {
  history.push_back({.change = Change::movedtask, .project = from, .task = task, .after = after, .to = to});
}

void recordaddedproject(Project* project) {
  history.push_back({.change = Change::addedproject, .project = project});
}

void recorddeletedproject(Project* project) {
  OwnedProject kept(project);
  history.push_back({.change = Change::deletedproject, .keptproject = std::move(kept)});
}

std::string undolast(const Project* open) {
  if (history.empty()) return "Nothing to undo";
  UndoEntry& entry = history.back();
  if (entry.change == Change::addedproject && entry.project == open)
    return "Leave this project's menu to undo adding it";
  std::string text = reverse(entry);
  history.pop_back();
  changed = 1;
  return text;
}

void endundo() { history.clear(); }

void showmenunote(std::string_view text) {
  if (text.empty()) return;
  clearline(24);
  showstoredat(24, 1, text.substr(0, rowwidth));
}
