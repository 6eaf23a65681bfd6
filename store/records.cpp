// Projects and tasks in memory: record creation, the project list, and the
// date order of each project's tasks.
#include "store/records.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "calendar/daynum.h"
#include "store/prefault.h"

// Under AddressSanitizer a discarded task's room is poisoned until it is
// taken again, so that a use after discard is still caught.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TASKPOISON(slot) ASAN_POISON_MEMORY_REGION(slot, sizeof(Task))
#define TASKUNPOISON(slot) ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Task))
#define TASKUNPOISON_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define TASKPOISON(slot) ((void)(slot))
#define TASKUNPOISON(slot) ((void)(slot))
#define TASKUNPOISON_BLOCK(block, size) ((void)(block), (void)(size))
#endif

static_assert(sizeof(void*) != 8 || sizeof(Task) == 96, "a task record has no padding");

Project* projectlist = nullptr;
int16_t changed = 0;

namespace {

constexpr char unsetdate[9] = "        ";

void setdate(char (&date)[9], const char (&from)[9]) { std::memcpy(date, from, sizeof date); }

// The first set date of ended, curdue, origdue, started; else schedstart.
// Its integer order is taken once here, so that ordering many tasks costs
// one integer comparison each.
void makesortkey(Task* task) {
  const char(*key)[9] = &task->schedstart;
  for (const char(*date)[9] : {&task->ended, &task->curdue, &task->origdue, &task->started}) {
    if (dateisset(*date)) {
      key = date;
      break;
    }
  }
  setdate(task->sortkey, *key);
  task->sortorder = dateorder(task->sortkey);
}

// Whether a orders before b by their keys; texts that have no integer order
// are compared as texts.
bool keybefore(const Task* a, const Task* b) {
  if (a->sortorder >= 0 && b->sortorder >= 0) return a->sortorder < b->sortorder;
  return datecompare(a->sortkey, b->sortkey) < 0;
}

// Task records come from large blocks rather than one allocation each: a
// load of many tasks then costs no call to the allocator per task, and the
// block for a load's tasks is made present in one go (store/prefault.h)
// rather than a page fault per page as it fills. A discarded task is kept
// for the next one; the blocks go back when no task is left.
class TaskArena {
 public:
  TaskArena() = default;
  TaskArena(const TaskArena&) = delete;
  TaskArena& operator=(const TaskArena&) = delete;

  // Room for one task, or nullptr when memory has run out.
  void* take() {
    void* slot = nullptr;
    if (spare_ != nullptr) {
      slot = spare_;
      TASKUNPOISON(slot);
      spare_ = spare_->next;
    } else {
      if (used_ == blocks_.back().slots && !grow(blockslots)) return nullptr;
      slot = blocks_.back().start + used_++;
    }
    ++live_;
    return slot;
  }

  void give(Task* task) {
    task->~Task();
    task->next = spare_;
    spare_ = task;
    if (--live_ == 0) {
      release();
      return;
    }
    // The link stays readable for take; the rest of the room is poisoned.
    TASKPOISON(task);
    TASKUNPOISON(&task->next);
  }

  std::size_t room() const {
    std::size_t slots = 0;
    for (const Block& block : blocks_) slots += block.slots;
    return slots;
  }

  // Room for count more tasks in the last block, made present.
  void reserve(std::size_t count) {
    if (blocks_.back().slots - used_ >= count) return;
    if (grow(count)) prefault(blocks_.back().start, count * sizeof(Task));
  }

 private:
  struct Block {
    Task* start;
    std::size_t slots;
  };
  static constexpr std::size_t blockslots = (std::size_t(2) << 20) / sizeof(Task);

  static std::size_t bytesfor(std::size_t slots) { return slots * sizeof(Task); }

  bool grow(std::size_t slots) {
    void* block = mmap(nullptr, bytesfor(slots), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    try {
      blocks_.push_back({static_cast<Task*>(block), slots});
    } catch (const std::bad_alloc&) {
      munmap(block, bytesfor(slots));
      return false;
    }
    used_ = 0;
    return true;
  }

  void release() {
    // The first entry stands for no block: a full one of no slots.
    for (std::size_t i = 1; i < blocks_.size(); ++i) {
      TASKUNPOISON_BLOCK(blocks_[i].start, bytesfor(blocks_[i].slots));
      munmap(blocks_[i].start, bytesfor(blocks_[i].slots));
    }
    blocks_.resize(1);
    spare_ = nullptr;
    used_ = 0;
  }

  std::vector<Block> blocks_{Block{nullptr, 0}};
  std::size_t used_ = 0;   // slots taken in the last block
  Task* spare_ = nullptr;  // discarded tasks, linked by next
  std::size_t live_ = 0;
};

// Never destroyed: tasks may still be discarded while the program ends.
TaskArena& taskarena() {
  static TaskArena* const arena = new TaskArena;
  return *arena;
}

// The last task of the list, from the cached pointer when it is plausible.
Task* findlasttask(Project* project) {
  Task* last = project->lasttask;
  if (project->tasks == nullptr) return nullptr;
  if (last != nullptr && last->next == nullptr) return last;
  last = project->tasks;
  while (last->next != nullptr) last = last->next;
  return last;
}

// Links a task whose key is made into the project's list: behind every
// task whose key orders before or equal to its own, so equal keys keep the
// order of insertion. The search runs from the end: a task that belongs
// last (every load of a file in order) costs one comparison.
void linktask(Project* project, Task* task) {
  Task* after = findlasttask(project);
  while (after != nullptr && keybefore(task, after)) after = after->prev;

  task->prev = after;
  if (after != nullptr) {
    task->next = after->next;
    after->next = task;
  } else {
    task->next = project->tasks;
    project->tasks = task;
  }
  if (task->next != nullptr)
    task->next->prev = task;
  else
    project->lasttask = task;
}


}  // namespace

Task* newtaskrecord() {
  void* slot = taskarena().take();
  if (slot == nullptr) nomemory();
  Task* task = new (slot) Task{};
  setdate(task->schedstart, unsetdate);
  setdate(task->started, unsetdate);
  setdate(task->ended, unsetdate);
  setdate(task->curdue, unsetdate);
  setdate(task->origdue, unsetdate);
  setdate(task->sortkey, unsetdate);
  pointdescription(task, {});
  pointwaitingfor(task, {});
  return task;
}

Project* newprojectrecord() {
  Project* project = new (std::nothrow) Project{};
  if (project == nullptr) nomemory();
  return project;
}

void discardtask(Task* task) { taskarena().give(task); }

void reservetasks(std::size_t count) { taskarena().reserve(count); }

std::size_t taskroom() { return taskarena().room(); }

void discardproject(Project* project) {
  Task* task = project->tasks;
  while (task != nullptr) {
    Task* next = task->next;
    discardtask(task);
    task = next;
  }
  delete project;
}

void discardprojects(Project* list) {
  while (list != nullptr) {
    Project* next = list->next;
    discardproject(list);
    list = next;
  }
}

void pushproject(Project* project) {
  project->prev = nullptr;
  project->next = projectlist;
  if (projectlist != nullptr) projectlist->prev = project;
  projectlist = project;
}

void appendproject(Project* project) {
  project->next = nullptr;
  project->prev = nullptr;
  if (projectlist == nullptr) {
    projectlist = project;
    return;
  }
  Project* last = projectlist;
  while (last->next != nullptr) last = last->next;
  last->next = project;
  project->prev = last;
}

void removeproject(Project* project) {
  if (project->prev != nullptr)
    project->prev->next = project->next;
  else
    projectlist = project->next;
  if (project->next != nullptr) project->next->prev = project->prev;
  discardproject(project);
}

void clearprojects() {
  discardprojects(projectlist);
  projectlist = nullptr;
}

void addtask(Project* project, Task* task) {
  makesortkey(task);
  linktask(project, task);
}

// Adding tasks one by one puts each behind every task of a key ordering
// before or equal to its own: the result is the list merged with a stable
// sort of the new tasks. Sorting them first makes each link an append (or
// a short walk back past greater keys already in the list); a batch in
// order, as every file the planner wrote, is not copied or sorted at all.
void addtasks(Project* project, std::span<Task* const> tasks) {
  for (Task* task : tasks) makesortkey(task);
  if (std::is_sorted(tasks.begin(), tasks.end(), keybefore)) {
    for (Task* task : tasks) linktask(project, task);
    return;
  }
  std::vector<Task*> sorted(tasks.begin(), tasks.end());
  std::stable_sort(sorted.begin(), sorted.end(), keybefore);
  for (Task* task : sorted) linktask(project, task);
}

// The task keeps its own links; the caller owns it now.
void unlinktask(Project* project, Task* task) {
  if (task->prev != nullptr)
    task->prev->next = task->next;
  else
    project->tasks = task->next;
  if (task->next != nullptr)
    task->next->prev = task->prev;
  else
    project->lasttask = task->prev;
}
