// The store's notes on the screen and on standard error.
#include "planner/storenotes.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "console/keys.h"
#include "console/output.h"
#include "console/terminal.h"

void shownotes(const StoreReport& report) {
  for (const StoreNote& note : report.notes) {
    if (note.keywait) needterminal();  // the prompt of the wait only on a terminal that can go on
    const std::string_view text(note.text);
    conwrite(text.substr(0, note.recordstart));
    conwritestored(text.substr(note.recordstart, note.recordlength));
    conwrite(text.substr(note.recordstart + note.recordlength));
    if (note.keywait) waitkey();
  }
}

void writenote(const StoreNote& note) {
  const std::string_view text(note.text);
  std::fwrite(text.data(), 1, note.recordstart, stderr);
  errwritestored(text.substr(note.recordstart, note.recordlength));
  const std::string_view rest = text.substr(note.recordstart + note.recordlength);
  std::fwrite(rest.data(), 1, rest.size(), stderr);
}

bool writeloadnotes(const StoreReport& report) {
  for (const StoreNote& note : report.notes)
    if (!note.keywait && !note.aboutsaves) writenote(note);
  return report.failed == StoreStep::none || (report.failed == StoreStep::open && report.error == ENOENT);
}
