// The planner as the screen tests drive it under the terminal harness:
// the main menu waited for, a project added through it, a project opened. Every screen test
// reaches the main menu through atmainmenu.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/harness/termharness.h"

namespace plannerdriver {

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
