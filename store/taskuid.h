// The UID that names a task outside the planner (the iCalendar export and
// the vdir sync give the same one), and the short hash it is made of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "store/records.h"

// FNV-1a, 64 bits: short, stable across machines and runs.
constexpr std::uint64_t FNVSTART = 0xcbf29ce484222325ull;
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes);

// The UID of a task: its project's name, its description and its original
// date due, which a change of the current date due leaves alone. Tasks that
// share all three are told apart by their place among themselves, so one
// maker is handed the tasks in list order.
class UidMaker {
 public:
  std::string uid(std::string_view project, const Task& task);

 private:
  std::unordered_map<std::uint64_t, int> seen_;
};
