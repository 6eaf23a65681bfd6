// Long output a screenful at a time. Text written through a Pager goes out
// as conwrite (or conwritestored) writes it; once a screenful of lines has
// gone by and more follows, "-- more --" waits for a key: any key goes on
// with the next screenful, Esc writes the rest without pausing. Output that
// is not to a terminal never pauses.
#pragma once

#include <string_view>

class Pager {
 public:
  // shown: lines already on the screen above the first one written here.
  explicit Pager(int shown = 0);
  void write(std::string_view text);
  // For texts from the user's data (see conwritestored).
  void writestored(std::string_view text);

 private:
  void put(std::string_view text, bool stored);
  void pause();

  int lines;  // lines ended since the last pause
  bool paging;
};
