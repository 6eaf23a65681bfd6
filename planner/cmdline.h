// The planner's command line. The first argument chooses what runs (only
// --agenda, --find, --export, --merge and --sync read the arguments after
// it):
//
//   (none), "--", or any argument       the main menu
//   not below that does not begin
//   with "--"
//   -f                                  the due-date report, then the main
//                                       menu when something needs attention
//   -h, --help                          usage on standard output
//   --version                           "duebook 2.21"
//   --report                            the due-date report alone, for
//                                       scripts: exit 0 nothing due, 2 due
//                                       today or overdue, 1 an error
//   --agenda [DAYS]                     the open tasks overdue or due in
//                                       the next DAYS days (7), sorted by
//                                       date (planner/agenda.h); exit as
//                                       --report
//   --find TEXT                         the tasks that hold TEXT
//                                       (planner/find.h): exit 0 found,
//                                       1 none found, 2 an error
//   --export ics                        the tasks as an iCalendar file
//   --merge BASE OURS THEIRS            the merge of two changed copies of
//                                       a data file into OURS (git's %O %A %B)
//   --sync DIR                          the vdir DIR and the tasks kept in
//                                       step (planner/syncrun.h)
//   any other "--..."                   "duebook: unknown option --... (see
//                                       duebook --help)" on standard error,
//                                       exit 2
//
// The commands that end without the menus show no screen and never wait
// for a key; the load's messages go to standard error. Only --sync, which
// writes, takes the folder's lock.
#pragma once

// Runs the command of the first argument when it is one that ends without
// the menus (or refuses an unknown option) and gives its exit code; -1 when
// the planner is to start.
int runcommandline(int argc, char** argv);

// The first argument is exactly "-f".
bool duecheckasked(int argc, char** argv);
