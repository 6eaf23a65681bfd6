// The help page: the keys of menus and forms, the date forms, how to leave.
#include "planner/helppage.h"

#include <iterator>
#include <string_view>

#include "console/help.h"

namespace {

// Holds the help text as fixed lines, one array element per screen row, and registers them with
// the console's help page. The text is written by hand and not built from the menus' key tables,
// so a changed key or date form has to be changed here too. The array already has 24 elements, the
// empty second one included, so one more line stops the build at the assertion below: shorten or
// replace a line instead.
constexpr std::string_view helplines[] = {
    "DUEBOOK HELP                                          Any key goes back.",
    "",
    "Menus  Type the digit or the capital letter of an item, or click its line.",
    "       Esc goes back; in the main menu it quits.",
    "Lists  Type the number of a line and Enter, or click the line; 0 shows",
    "       more.  \"-- more --\": any key goes on, Esc skips to the end.",
    "Forms  Type over a field.  Enter, Tab or Down: next field; Up: the one",
    "       before; Left, Right: move in the field.  A click on a field moves",
    "       there.  Ctrl-W or Ctrl-Q: accept the form; Esc: leave it unsaved.",
    "       Yes/no fields: Y, T or 1 for yes; N, F or 0 for no.",
    "Dates  26/12/22  12/22  22/12  dec 22  22 dec 2026  today  tomorrow",
    "       yesterday  fri  week  month  17 (a day of this month)",
    "       2 weeks  -3 days  1 month  1 year; on the update form a stored",
    "       date and an offset: 26/12/22 +1 week",
    "       next fri  2027-01-15  in 3 days  next month  end of month (eom)  eoy",
    "       A date that cannot be taken shows ????????, with the reason on the",
    "       bottom row; a converted date is shown again to be confirmed.",
    "       A blank date field leaves the date unset.",
    "Leave  5 or W writes the file and keeps running; 7 or E writes the file",
    "       and ends; 6 or Q ends without writing (after a question).",
    "       Each menu takes W, E and Q as well.",
    "Keys   F, f or /  Find tasks by a word      Z  Undo the last change",
    "       M  Move a task (project menu)        N  Next days due (listing menu)",
    "       Text fields: Home, End; Ctrl-End clears the rest; Ins: insert/overwrite",
};
// Every line is shown: the page fills the 24 rows of the smallest terminal.
static_assert(std::size(helplines) <= 24);

}  // namespace

// The array has static storage, so the lines stay valid for the whole run. main calls this before
// the banner and the load, so the page is in place by the time the load's notes wait for a key.
void usehelppage() { sethelppage(helplines); }
