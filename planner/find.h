// Find: the tasks of every project whose description or waiting-for note
// contains a text, matched without case (code page 437 capitals folded as
// foldcase folds them). At a menu ("F", "f" or "/") the text is asked for on
// row 22 and the tasks are offered in the paged chooser, the chosen one in
// its update form; for --find they are lines on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

// A task found, linked to the next one found (the chooser walks next).
struct FoundTask {
  FoundTask* next;
  Project* project;
  Task* task;
};

// The tasks of projectlist that contain text (code page 437), in project
// and task order. An empty text is in every task.
std::vector<FoundTask> findmatches(std::string_view text);

// Find at a menu, on the menu's screen just drawn again (newscreen, no field
// yet): "Find tasks containing:" on row 22; Esc or an empty entry returns.
// Then the chooser of the tasks found ("No tasks contain ..." when there is
// none) and the update form of the one chosen. Returns to the caller, which
// draws its menu again.
void findtasks();

// --find: a line for each task found, "<project>  <description>  <due>
// <status>" (two blanks between; the due date the task list shows, eight
// blanks when unset; trailing blanks left out). The number of lines.
std::size_t writefound(std::string_view text);

// A command-line argument (UTF-8) as a code page 437 text; a byte that
// begins no UTF-8 character is taken as the code page's byte. None when it
// holds a character the code page lacks: no task can contain it.
std::optional<std::string> cp437argument(std::string_view utf8);
