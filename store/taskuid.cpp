/*
 * Hashes a task's project, description and original due date into a UID, with a count per maker
 * that tells repeats apart.
 */
#include "store/taskuid.h"

#include <cstdio>

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string UidMaker::uid(std::string_view project, const Task& task) {
  std::uint64_t hash = FNVSTART;
  hash = fnv1a(hash, project);
  // The NUL parts the fields, so "ab", "c" and "a", "bc" feed different bytes.
  hash = fnv1a(hash, std::string_view("\0", 1));
  hash = fnv1a(hash, fieldtext(task.description));
  hash = fnv1a(hash, std::string_view("\0", 1));
  hash = fnv1a(hash, fieldtext(task.origdue));
  char text[48];
  // A new hash counts from 0: the first task gets no suffix, the second "-2".
  const int repeat = ++seen_[hash];
  if (repeat == 1)
    std::snprintf(text, sizeof text, "%016llx@duebook", static_cast<unsigned long long>(hash));
  else
    std::snprintf(text, sizeof text, "%016llx-%d@duebook", static_cast<unsigned long long>(hash), repeat);
  return text;
}
