// The merge driver: three data files read, merged by records
// (store/merge.h), the result written over OURS.
#include "planner/mergedriver.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "store/datafile.h"
#include "store/merge.h"
#include "store/records.h"
#include "console/output.h"
#include "store/fileread.h"
#include "store/recordformat.h"
#include "store/safereplace.h"

namespace {

// The records of the file at path; false, with the message, when it cannot
// be read whole.
bool readrecords(const char* path, Project*& list) {
  std::string bytes;
  int error = 0;
  if (readwhole(path, bytes, error) != StoreStep::none) {
    std::fprintf(stderr, "duebook --merge: cannot read %s: %s\n", path, errortext(error));
    return false;
  }
  // A file with a record the load would skip is not merged: its record
  // would be lost without a word. git then leaves the conflict to the user.
  std::size_t line = 0;
  std::string_view record;
  if (!allrecords(bytes, line, record)) {
    std::fprintf(stderr, "duebook --merge: %s: line %zu is not a record: ", path, line);
    errwritestored(record);
    std::fputs("\n", stderr);
    return false;
  }
  StoreReport ignored;
  buildprojects(bytes, list, ignored);
  return true;
}

int merge(char** files) {
  Project* base = nullptr;
  Project* ours = nullptr;
  Project* theirs = nullptr;
  if (!readrecords(files[0], base) || !readrecords(files[1], ours) || !readrecords(files[2], theirs)) {
    discardprojects(base);
    discardprojects(ours);
    discardprojects(theirs);
    return 1;
  }
  Project* merged = mergeprojects(base, ours, theirs, nullptr);
  const std::string bytes = formatrecords(merged);
  discardprojects(merged);
  int error = 0;
  if (replacefile(files[1], bytes, error) != StoreStep::none) {
    std::fprintf(stderr, "duebook --merge: cannot write %s: %s\n", files[1], std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace

int mergedriver(int count, char** files) {
  if (count != 3) {
    std::fputs("usage: duebook --merge BASE OURS THEIRS\n", stderr);
    return 1;
  }
  try {
    return merge(files);
  } catch (const std::bad_alloc&) {
    std::fputs("duebook --merge: out of memory\n", stderr);
    return 1;
  }
}
