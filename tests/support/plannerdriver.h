// The planner as the screen tests drive it under the terminal harness:
// started on a data folder, a screen waited for by its title, a menu item
// chosen, a row read, the data file checked; the main menu waited for, a
// project added through it, a project opened. Every screen test reaches
// the main menu through atmainmenu.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/termharness.h"
#include "tests/support/testfiles.h"

namespace plannerdriver {

// The moment the screen tests fix the clock at unless they choose another:
// 22 December 2026, a Tuesday.
inline constexpr const char* fixedmoment = "2026-12-22 12:00:00";

// Starts program (the planner, or a program that runs its screens) on the
// data folder with the arguments, its clock fixed at moment through
// fixedtime; with moment null on the real clock, started straight, so that
// signals sent to it reach it. directory: where it starts (empty: here).
inline bool startplanner(TermHarness& term, const char* program, const std::filesystem::path& folder,
                         const std::vector<std::string>& arguments = {}, const char* moment = fixedmoment,
                         const std::string& directory = {}) {
  std::vector<std::string> argv = {program};
  if (moment != nullptr) argv = {FIXEDTIME_PATH, moment, program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return term.start(argv, {"ORG_DATA=" + folder.string()}, directory);
}

// A text in UTF-8 followed by blanks to width cells, as the harness reads a
// row: one cell for each character.
inline std::string padded(const std::string& text, std::size_t width = 80) {
  std::size_t cells = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cells;
  return cells < width ? text + std::string(width - cells, ' ') : text;
}

// The text at row, column of the emulated screen, as long as expected.
inline std::string textat(TermHarness& term, int row, int column, std::size_t length) {
  return term.row(row).substr(std::size_t(column - 1), length);
}

// The data file of the folder as it is on disk now.
inline std::string datafile(const std::filesystem::path& folder) { return testfiles::readfile(folder / "project.dat"); }

// The main menu is drawn, with its prompt, and the program waits for a key.
inline bool atmainmenu(TermHarness& term, int ms = TermHarness::WAITMS) {
  return term.waitrow(20, "Enter the number of your choice (1-7):", ms) && term.waitrow(8, "Main Menu", ms) &&
         term.waitquiet();
}

// Adds a project through the main menu and comes back to it.
inline void addproject(TermHarness& term, const std::string& name = "Added") {
  term.type("3");
  ASSERT_TRUE(term.waitrow(8, "Add a New Project")) << term.screen();
  ASSERT_TRUE(term.waitcursor(10, 37)) << term.screen();
  term.type(name + "\r");
  ASSERT_TRUE(term.waitrow(8, "Process a Project")) << term.screen();
  term.waitquiet();
  term.type("0");
  ASSERT_TRUE(atmainmenu(term)) << term.screen();
}

// Opens the project of the given number (1 for the first) from the main
// menu's project selection.
inline bool openproject(TermHarness& term, int number = 1) {
  if (!atmainmenu(term)) return false;
  term.type("2");
  if (!term.waitfor("0 for none -->") || !term.waitcursor(23, 62)) return false;
  term.type(std::to_string(number) + "\r");
  return term.waitfor("Process a Project");
}

}  // namespace plannerdriver
