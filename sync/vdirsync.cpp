// The three-way sync of projectlist and a vdir.
#include "sync/vdirsync.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "store/merge.h"
#include "store/safereplace.h"
#include "store/storereport.h"
#include "store/taskdates.h"
#include "store/taskuid.h"
#include "sync/icalitem.h"
#include "sync/vdir.h"

namespace {

struct PlannerTask {
  Project* project;
  Task* task;
  std::string uid;        // as the export gives it
  bool used = false;      // paired with an item of the state
  bool newitem = false;   // to be a new item whatever the folder holds
  bool removed = false;   // taken out of the list by this sync (task then discarded)
};

enum class FolderSide { same, changed, gone, unknown };

// An item of the last sync, with what became of it on each side.
struct BaseItem {
  SyncedItem* synced = nullptr;
  int planner = -1;             // the planner task it pairs with
  bool plannerchanged = false;  // that task is not the one last synced
  VdirItem* item = nullptr;
  FolderSide side = FolderSide::gone;
  // changed: the item's version of the task
  struct Version {
    Task task{};
    std::string project;
  };
  std::unique_ptr<Version> their;
};

// A hash of a task's project and content: what sametask compares.
std::uint64_t contenthash(std::string_view project, const Task& task) {
  std::uint64_t hash = fnv1a(FNVSTART, project);
  for (const char* date : {task.started, task.ended, task.curdue, task.schedstart, task.origdue})
    hash = fnv1a(hash, std::string_view(date, 8));
  const auto text = [](std::string_view field) { return notext(field) ? std::string_view{} : field; };
  hash = fnv1a(hash, text(taskdescription(&task)));
  hash = fnv1a(hash, "\n");
  hash = fnv1a(hash, text(taskwaitingfor(&task)));
  const char flags[2] = {char(task.milestone != 0), char(task.critical != 0)};
  return fnv1a(hash, std::string_view(flags, 2));
}

// The fields of a task into another record, its links kept.
void copyfields(Task& to, const Task& from) {
  Task* const next = to.next;
  Task* const prev = to.prev;
  to = from;
  to.next = next;
  to.prev = prev;
}

SyncedItem synceditem(const VdirItem& from, std::string_view project, const Task& task) {
  SyncedItem item{from.uid, from.file, from.fingerprint, settled(from.identity), std::string(project), task};
  item.task.next = item.task.prev = nullptr;
  return item;
}

class Sync {
 public:
  Sync(const std::string& folder, const char* today, SyncRun& run) : folder_(folder), today_(today), run_(run) {}

  void sync(SyncState& old, Vdir& vdir) {
    next.reserve(old.items.size() + vdir.items.size());
    collecttasks();
    if (old.folder == folder_)
      for (SyncedItem& synced : old.items) bases_.emplace_back().synced = &synced;
    for (VdirItem& item : vdir.items) byuid_[item.uid] = &item;
    for (const std::string& file : vdir.badfiles) badfiles_.insert(file);
    old_ = &old;
    vdir_ = &vdir;

    matchcontent(true);
    findfolderside();
    if (folderemptied()) return;
    matchcontent(false);
    pairchanged(true);
    pairchanged(false);
    for (BaseItem& base : bases_) settle(base);
    pairnew(vdir);
    // Renames and deletions last only once the folder is synced: a state
    // that names items whose rename did not last would have the next sync
    // take their tasks for deleted.
    if (run_.written > 0 && !syncfolder(folder_)) {
      run_.failed = true;
      run_.errors.push_back(folder_ + ": " + errortext(errno));
    }
  }

  std::vector<SyncedItem> next;
  bool statechanged() const { return statechanged_; }

 private:
  void collecttasks() {
    for (Project* project = projectlist; project != nullptr; project = project->next)
      for (Task* task = project->tasks; task != nullptr; task = task->next)
        tasks_.push_back(PlannerTask{project, task, {}});
  }

  // The export UIDs of the tasks, counted over those still in the list, in
  // list order: a task this sync removed is a discarded record.
  void makeuids() {
    UidMaker uids;
    for (PlannerTask& task : tasks_)
      if (!task.removed) task.uid = uids.uid(projectname(task.project), *task.task);
  }

  // Bases paired with unused tasks of the same project and content, found
  // by a hash of it. unchanged: each base with the task as it was last
  // synced. Else each base the folder changed and no task has yet, with the
  // item's version: a task the planner changed exactly as the item was
  // changed (or a sync cut short after it wrote one side) is one change, no
  // conflict.
  void matchcontent(bool unchanged) {
    std::unordered_multimap<std::uint64_t, int> byhash;
    byhash.reserve(tasks_.size());
    for (int j = 0; j < int(tasks_.size()); ++j)
      if (!tasks_[j].used) byhash.emplace(contenthash(projectname(tasks_[j].project), *tasks_[j].task), j);
    for (BaseItem& base : bases_) {
      if (!unchanged && (base.planner >= 0 || base.side != FolderSide::changed)) continue;
      const std::string& project = unchanged ? base.synced->project : base.their->project;
      const Task& content = unchanged ? base.synced->task : base.their->task;
      const auto [first, last] = byhash.equal_range(contenthash(project, content));
      for (auto found = first; found != last; ++found) {
        const PlannerTask& task = tasks_[found->second];
        if (projectname(task.project) != project || !sametask(*task.task, content)) continue;
        if (unchanged) {
          base.planner = found->second;
          tasks_[found->second].used = true;
        } else {
          pairwith(base, found->second);
        }
        byhash.erase(found);
        break;
      }
    }
  }

  void findfolderside() {
    for (BaseItem& base : bases_) {
      const SyncedItem& synced = *base.synced;
      const auto found = byuid_.find(synced.uid);
      if (found == byuid_.end()) {
        base.side = badfiles_.count(synced.file) != 0 ? FolderSide::unknown : FolderSide::gone;
        continue;
      }
      base.item = found->second;
      base.item->synced = true;
      base.side = FolderSide::same;
      if (base.item->fingerprint == synced.fingerprint) continue;
      auto their = std::make_unique<BaseItem::Version>(BaseItem::Version{synced.task, synced.project});
      const ItemView now = readview(base.item->parse(), today_);
      const ItemView then = taskview(synced.project, synced.task, today_);
      if (takeview(now, then, true, their->task, their->project, today_)) {
        base.side = FolderSide::changed;
        base.their = std::move(their);
      }
    }
  }

  // None of the items of the last sync is in the folder: it is more likely
  // a folder not mounted or emptied by mistake than every task done away
  // with on purpose, so nothing is deleted.
  bool folderemptied() {
    if (bases_.empty()) return false;
    for (const BaseItem& base : bases_)
      if (base.side != FolderSide::gone) return false;
    run_.failed = true;
    run_.errors.push_back(folder_ + ": holds none of the " + std::to_string(bases_.size()) +
                          " items of the last sync; nothing was synced");
    return true;
  }

  void pairwith(BaseItem& base, int j) {
    base.planner = j;
    base.plannerchanged = true;
    tasks_[j].used = true;
  }

  // Base tasks gone and new tasks that are one task changed: in the same
  // project, with the same description (else the same original date due),
  // where each side has exactly one candidate.
  void pairchanged(bool bydescription) {
    struct Candidates {
      std::vector<BaseItem*> bases;
      std::vector<int> tasks;
    };
    std::unordered_map<std::string, Candidates> bykey;
    const auto key = [&](std::string_view project, const Task& task) {
      std::string text(project);
      text += '\0';
      text += bydescription ? fieldtext(task.description) : fieldtext(task.origdue);
      return text;
    };
    for (BaseItem& base : bases_)
      if (base.planner < 0 && (bydescription || dateisset(base.synced->task.origdue)))
        bykey[key(base.synced->project, base.synced->task)].bases.push_back(&base);
    for (int j = 0; j < int(tasks_.size()); ++j)
      if (!tasks_[j].used && (bydescription || dateisset(tasks_[j].task->origdue)))
        bykey[key(projectname(tasks_[j].project), *tasks_[j].task)].tasks.push_back(j);
    for (auto& [text, candidates] : bykey)
      if (candidates.bases.size() == 1 && candidates.tasks.size() == 1)
        pairwith(*candidates.bases[0], candidates.tasks[0]);
  }

  // What one item of the last sync becomes on both sides.
  void settle(BaseItem& base) {
    SyncedItem& synced = *base.synced;
    PlannerTask* task = base.planner >= 0 ? &tasks_[base.planner] : nullptr;
    VdirItem* item = base.item;
    if (base.side == FolderSide::unknown) {
      next.push_back(std::move(synced));  // waits for its file to parse again
      return;
    }
    if (base.side == FolderSide::same && task != nullptr && !base.plannerchanged) {
      keepsynced(synced, *item);
      return;
    }
    statechanged_ = true;
    switch (base.side) {
      case FolderSide::unknown:
      case FolderSide::same:
        if (task == nullptr) {
          if (Outcome deleted = deleteitem(folder_, item->file))
            ++run_.written;
          else
            keepwithproblem(synced, deleted.why);
        } else if (!writeto(*item, projectname(task->project), *task->task, true)) {
          next.push_back(std::move(synced));
        }
        return;
      case FolderSide::changed: {
        const BaseItem::Version& their = *base.their;
        if (task == nullptr) {
          addplannertask(their.task, their.project);
        } else if (!base.plannerchanged) {
          settask(*task, their.task, their.project);
        } else if (projectname(task->project) != their.project || !sametask(*task->task, their.task)) {
          ++run_.twice;
          addplannertask(their.task, their.project);
          task->newitem = true;
        }
        next.push_back(synceditem(*item, their.project, their.task));
        return;
      }
      case FolderSide::gone:
        if (task != nullptr && !base.plannerchanged) {
          removeplannertask(*task);
        } else if (task != nullptr) {
          task->newitem = true;
        }
        return;
    }
  }

  // An item unchanged on both sides: the state keeps it, with what its file
  // is now.
  void keepsynced(SyncedItem& synced, const VdirItem& item) {
    const FileIdentity identity = settled(item.identity);
    if (synced.file != item.file || synced.fingerprint != item.fingerprint || !(synced.identity == identity)) {
      statechanged_ = true;
      synced.file = item.file;
      synced.fingerprint = item.fingerprint;
      synced.identity = identity;
    }
    next.push_back(std::move(synced));
  }

  void keepwithproblem(SyncedItem& synced, const std::string& error) {
    run_.errors.push_back(error);
    next.push_back(std::move(synced));
  }

  // Tasks and items new on both sides: by UID, then by project,
  // description and due date.
  void pairnew(Vdir& vdir) {
    std::vector<VdirItem*> items;
    for (VdirItem& item : vdir.items)
      if (!item.synced) items.push_back(&item);
    std::unordered_map<std::string, VdirItem*> newbyuid;
    for (VdirItem* item : items) newbyuid[item->uid] = item;
    std::unordered_set<VdirItem*> paired;
    std::vector<int> unpaired;
    const bool anynew = std::any_of(tasks_.begin(), tasks_.end(),
                                    [](const PlannerTask& task) { return !task.used || task.newitem; });
    if (anynew) makeuids();
    for (int j = 0; j < int(tasks_.size()); ++j) {
      if (tasks_[j].used || tasks_[j].newitem) continue;
      const auto found = newbyuid.find(tasks_[j].uid);
      if (found != newbyuid.end() && paired.insert(found->second).second)
        pairnewitem(tasks_[j], *found->second);
      else
        unpaired.push_back(j);
    }
    std::unordered_multimap<std::string, VdirItem*> bycontent;
    for (VdirItem* item : items)
      if (paired.count(item) == 0) {
        const ItemView view = readview(item->parse(), today_);
        bycontent.emplace(samekey(view.project, view.task.description, view.task.curdue), item);
      }
    for (const int j : unpaired) {
      // The task as its item would read, so that both keys are made alike.
      const ItemView own = taskview(projectname(tasks_[j].project), *tasks_[j].task, today_);
      const auto found = bycontent.find(samekey(own.project, own.task.description, own.task.curdue));
      if (found == bycontent.end()) {
        tasks_[j].newitem = true;
        continue;
      }
      paired.insert(found->second);
      pairnewitem(tasks_[j], *found->second);
      bycontent.erase(found);
    }
    for (VdirItem* item : items)
      if (paired.count(item) == 0) newtask(*item);
    for (PlannerTask& task : tasks_)
      if (task.newitem) makeitem(task);
  }

  static std::string samekey(std::string_view project, const char* description, const char* due) {
    std::string key(project);
    key += '\0';
    key += description;
    key += '\0';
    if (due != nullptr && dateisset(due)) key.append(due, 8);
    return key;
  }

  // A task and an item that are one: the item's values for the properties
  // it has, the task's for the others, on both sides.
  void pairnewitem(PlannerTask& task, VdirItem& item) {
    task.used = true;
    const ItemView view = readview(item.parse(), today_);
    Task merged = *task.task;
    std::string project(projectname(task.project));
    const ItemView before = taskview(project, merged, today_);
    const bool took = takeview(view, before, false, merged, project, today_);
    if (took) settask(task, merged, project);
    const ItemView wanted = took ? taskview(project, merged, today_) : before;
    bool differs = false;
    for (int field = 0; field < ITEMFIELDS; ++field)
      differs = differs || !samefield(view, wanted, static_cast<ItemField>(field));
    if (!differs) {
      statechanged_ = true;
      next.push_back(synceditem(item, project, merged));
      return;
    }
    writeto(item, project, merged, true);
  }

  // A new task of an item: every property it has; its DUE sets both dates
  // due unless it says the original one.
  void newtask(VdirItem& item) {
    const ItemView view = readview(item.parse(), today_);
    Task task = view.task;
    if (!view.has[origduefield]) std::memcpy(task.origdue, task.curdue, 9);
    if (view.status == ItemStatus::inprocess && !taskstarted(&task)) std::memcpy(task.started, today_, 9);
    addplannertask(task, view.project);
    statechanged_ = true;
    next.push_back(synceditem(item, view.project, task));
  }

  // A new item of a task, named after its export UID where that is free.
  void makeitem(PlannerTask& task) {
    if (takenuids_.empty()) {
      // The items of the last sync that settle moved into next, and the rest.
      for (const SyncedItem& synced : next) takenuids_.insert(synced.uid);
      for (const SyncedItem& synced : old_->items) takenuids_.insert(synced.uid);
      for (const VdirItem& item : vdir_->items) takenuids_.insert(item.uid);
    }
    std::string uid = task.uid;
    for (int n = 2; takenuids_.count(uid) != 0; ++n) uid = task.uid + "-" + std::to_string(n);
    takenuids_.insert(uid);
    VdirItem item;
    item.uid = uid;
    item.file = itemfilename(folder_, uid);
    item.calendar = newitem(uid);
    item.todo = todoof(item.calendar.get());
    writeto(item, projectname(task.project), *task.task, false);
  }

  // Writes the task into the item's file and keeps it as synced; false
  // when the file could not be written (then noted).
  bool writeto(VdirItem& item, std::string_view project, const Task& task, bool raise) {
    puttask(item.parse(), project, task, today_, raise);
    const std::string bytes = calendartext(item.calendar.get());
    if (Outcome written = writeitem(folder_, item.file, bytes); !written) {
      run_.errors.push_back(std::move(written.why));
      return false;
    }
    ++run_.written;
    statechanged_ = true;
    item.fingerprint = fingerprint(bytes);
    item.identity = FileIdentity{};  // read again by the next sync
    next.push_back(synceditem(item, project, task));
    return true;
  }

  // The first project of the name, or a new one after the last.
  static Project* projectnamed(std::string_view name) {
    for (Project* project = projectlist; project != nullptr; project = project->next)
      if (projectname(project) == name) return project;
    Project* project = newprojectrecord();
    setfield(project->name, name);
    appendproject(project);
    return project;
  }

  void taketask() {
    ++run_.taken;
    changed = 1;
  }

  void settask(PlannerTask& task, const Task& fields, std::string_view project) {
    unlinktask(task.project, task.task);
    copyfields(*task.task, fields);
    task.project = projectnamed(project);
    addtask(task.project, task.task);
    taketask();
  }

  void addplannertask(const Task& fields, std::string_view project) {
    Task* task = newtaskrecord();
    copyfields(*task, fields);
    addtask(projectnamed(project), task);
    taketask();
  }

  void removeplannertask(PlannerTask& task) {
    unlinktask(task.project, task.task);
    discardtask(task.task);
    task.removed = true;
    taketask();
  }

  const std::string& folder_;
  const char* today_;
  SyncRun& run_;
  std::vector<PlannerTask> tasks_;
  std::vector<BaseItem> bases_;
  std::unordered_map<std::string_view, VdirItem*> byuid_;
  std::unordered_set<std::string> badfiles_;
  bool statechanged_ = false;
  const SyncState* old_ = nullptr;
  Vdir* vdir_ = nullptr;
  std::unordered_set<std::string> takenuids_;  // made when a new item needs one
};

}  // namespace

SyncRun syncvdir(const std::string& folder, const std::string& statepath, const char* today) {
  SyncState old;
  if (Outcome read = readsyncstate(statepath, old); !read) {
    SyncRun run;
    run.failed = true;
    run.errors.push_back(std::move(read.why));
    return run;
  }
  return syncvdir(folder, old, today);
}

SyncRun syncvdir(const std::string& folder, SyncState& old, const char* today) {
  SyncRun run;
  std::unordered_map<std::string_view, KnownItem> known;
  if (old.folder == folder)
    for (const SyncedItem& item : old.items) known.emplace(item.file, KnownItem{item.fingerprint, item.uid, item.identity});
  Vdir vdir;
  if (Outcome read = readvdir(folder, known, vdir); !read) {
    run.failed = true;
    run.errors.push_back(std::move(read.why));
    return run;
  }
  run.errors = vdir.errors;
  Sync sync(folder, today, run);
  sync.sync(old, vdir);
  if (run.failed) return run;
  run.state.folder = folder;
  run.state.items = std::move(sync.next);
  run.statechanged = sync.statechanged() || old.folder != folder;
  return run;
}

Outcome savesyncstate(const SyncRun& run, const std::string& statepath) {
  int code = 0;
  if (replacefile(statepath, formatsyncstate(run.state), code) == StoreStep::none) return {};
  return failure(statepath + ": " + errortext(code));
}

std::string synccounts(const SyncRun& run) {
  if (run.taken == 0 && run.written == 0 && run.twice == 0) return {};
  return std::to_string(run.taken) + " taken, " + std::to_string(run.written) + " written, " +
         std::to_string(run.twice) + " kept twice";
}
