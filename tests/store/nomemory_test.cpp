// The save when memory runs out at any allocation: the exception leaves
// the store, the folder holds a whole data file and no half-written one,
// and a later save neither loses nor doubles a task. A test program of its
// own, since it replaces the allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "store/datafile.h"
#include "store/recordformat.h"
#include "store/records.h"
#include "tests/store/storetest.h"

namespace {

// Allocations left before one fails; below 0, none does.
int allocationsleft = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsleft == 0) {
    allocationsleft = -1;
    throw std::bad_alloc();
  }
  if (allocationsleft > 0) --allocationsleft;
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
// GCC takes the blocks for new's own and warns of free; they are malloc's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using namespace storetest;

// Projects of three tasks each.
std::string manyprojects(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "hProject " + std::to_string(i) + "\n";
    for (int t = 0; t < 3; ++t)
      text += "d                90/01/0" + std::to_string(t + 1) + "                00\ntTask " +
              std::to_string(i) + "." + std::to_string(t) + "\nwNobody\n";
  }
  return text;
}

TEST(NoMemory, SaveFailingAtAnyAllocationLeavesWholeFilesAndLaterSavesLoseNothing) {
  ScratchFolder folder;
  folder.usefordata();
  // The data grows by more than the room the read left, so that the base
  // made anew after the save must grow too.
  const std::string old = manyprojects(2000);
  int failed = 0;
  for (int at = 0;; ++at) {
    SCOPED_TRACE("allocation " + std::to_string(at) + " of the save fails");
    for (const char* name : {"project.dat", "project.bak", "project.tmp", "project.sav"}) fs::remove(folder / name);
    writefile(folder / "project.dat", old);
    loadfile(datpath);
    for (int i = 0; i < 6000; ++i) {
      Project* project = newprojectrecord();
      setfield(project->name, "Added " + std::to_string(i));
      pushproject(project);
    }
    const std::string wanted = formatrecords(projectlist);

    allocationsleft = at;
    bool threw = false;
    try {
      savefile(datpath);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // The failing allocation resets the count: still above 0, the save
    // ended before it, and every allocation of the save was tried.
    const bool reached = allocationsleft == -1;
    allocationsleft = -1;
    if (!reached) break;
    EXPECT_TRUE(threw) << "the save went on without the memory it asked for";
    ++failed;
    const std::string left = readfile(folder / "project.dat");
    EXPECT_TRUE(left == old || left == wanted) << "project.dat is neither the old nor the new data";
    // Nothing half-written is left: a project.tmp is whole, as a save
    // killed after its write leaves it, and the next save clears it.
    if (fs::exists(folder / "project.tmp")) {
      const std::string temporary = readfile(folder / "project.tmp");
      EXPECT_TRUE(temporary == wanted || temporary == old) << "a half-written project.tmp";
    }
    EXPECT_FALSE(fs::exists(folder / "project.sav"));

    // The next save: the data in memory once, in project.dat or beside it.
    const StoreReport again = savefile(datpath);
    EXPECT_EQ(again.failed, StoreStep::none);
    const std::string saved = readfile(folder / (again.beside ? "project.sav" : "project.dat"));
    EXPECT_EQ(saved, wanted);
    EXPECT_FALSE(fs::exists(folder / "project.tmp"));
    clearprojects();
  }
  EXPECT_GE(failed, 3) << "the save made too few allocations to fail";
  clearprojects();
}

}  // namespace
