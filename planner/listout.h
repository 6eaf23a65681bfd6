// The lines of a listing (found tasks, the week ahead): on the planner's
// screen through its pager, or on standard output for a script. A text from
// the user's data shows its control characters as glyphs on a terminal and
// goes out as it is into a pipe or a file, as the due-date report's texts
// do; nothing else is added (no colours, no cursor moves).
#pragma once

#include <string_view>

class Pager;

class ListingOut {
 public:
  // With a pager the lines pause after each screenful.
  explicit ListingOut(Pager* pager = nullptr);
  void write(std::string_view text);
  void writestored(std::string_view text);
  // Whether writestored shows control characters as glyphs.
  bool glyphs() const { return glyphs_; }

 private:
  Pager* pager_;
  bool glyphs_;
};
