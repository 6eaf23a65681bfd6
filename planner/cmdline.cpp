// The command line: a table of the arguments that run a command of their
// own instead of the menus, and the commands themselves.
#include "planner/cmdline.h"

#include <sys/stat.h>
#include <sysexits.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/nomemory.h"
#include "calendar/clock.h"
#include "console/output.h"
#include "planner/agenda.h"
#include "planner/duereport.h"
#include "planner/find.h"
#include "planner/icsexport.h"
#include "planner/loadsave.h"
#include "planner/mergedriver.h"
#include "planner/storenotes.h"
#include "planner/syncrun.h"
#include "planner/version.h"
#include "store/storereport.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/folderlock.h"

namespace {

constexpr std::string_view usage =
    "Usage: duebook [OPTION]\n"
    "A planner of projects, tasks and due dates for the text terminal.\n"
    "\n"
    "  (none)                    work in the planner's menus\n"
    "  -f                        print the due-date list first; end at once when\n"
    "                            nothing is due today or overdue, else go on to\n"
    "                            the menus after a key\n"
    "  --report                  print the due-date list and end; exit status 0\n"
    "                            when nothing is due today or overdue, 2 when\n"
    "                            something is, 1 on an error\n"
    "  --agenda [DAYS]           print the open tasks overdue or due in the next\n"
    "                            DAYS days (7 when not given, 0 to 366), a line\n"
    "                            each by date; exit status as --report's\n"
    "  --find TEXT               print the tasks whose description or waiting-for\n"
    "                            note holds TEXT (small and capital letters alike);\n"
    "                            exit status 0 when one is found, 1 when none is,\n"
    "                            2 on an error\n"
    "  --export ics              write the tasks that have dates as an iCalendar\n"
    "                            file to standard output\n"
    "  --merge BASE OURS THEIRS  merge two changed copies of a data file into\n"
    "                            OURS (a git merge driver)\n"
    "  --sync DIR                keep the vdir DIR (a folder of .ics files, as\n"
    "                            vdirsyncer keeps it) in step with the tasks, both\n"
    "                            ways; exit status 0 when done, 1 on an error, 75\n"
    "                            when a planner holds the data folder\n"
    "  -h, --help                show this help and end\n"
    "  --version                 show the version and end\n"
    "\n"
    "Only the first argument is looked at: one that begins with \"--\" and is none\n"
    "of these is refused with exit status 2, any other is ignored. The data is\n"
    "in project.dat in the folder named by ORG_DATA (the current directory when\n"
    "it is empty or not set). See duebook(1).\n";

// Exit codes of the commands.
constexpr int exitdone = 0;
constexpr int exitfailed = 1;
constexpr int exitattention = 2;
constexpr int exitusage = 2;  // an unknown option
// --find's, as grep's: 1 is "nothing found", so an error is 2.
constexpr int exitfound = 0;
constexpr int exitnonefound = 1;
constexpr int exitfinderror = 2;

// Ends a command whose result is on standard output: a result that could
// not be written is a failure, not a success.
int finishoutput(int code, int failed = exitfailed) {
  if (conflush()) return code;
  std::fprintf(stderr, "duebook: cannot write standard output: %s\n", std::strerror(errno));
  return failed;
}

// The paths of the data files, makename's messages on standard error.
void quietpaths() { showpathmessages(makepaths()); }

int printusage(int, char**) {
  conwrite(usage);
  return finishoutput(exitdone);
}

int printversion(int, char**) {
  conprintf("duebook %s\n", plannerversion);
  return finishoutput(exitdone);
}

// A number of days: digits only, 0 to 366.
bool readdays(const char* text, int& days) {
  const std::size_t length = std::strlen(text);
  if (length == 0 || length > 3 || std::strspn(text, "0123456789") != length) return false;
  days = std::atoi(text);
  return days <= 366;
}

int endreport(int attention) { return finishoutput(attention != 0 ? exitattention : exitdone); }

// The load of --report: its notes on standard error, without key waits.
bool loadquietly() { return writeloadnotes(loadrecords()); }

// The report as "-f" writes it; a file there but not read whole fails.
int printreport(int, char**) try {
  quietpaths();
  const int attention = reportbeforeload(loadquietly);
  return attention >= 0 ? endreport(attention) : finishoutput(exitfailed);
} catch (const std::bad_alloc&) {
  nomemory();
}

// The week ahead, for the days the second argument gives (7 without it).
int printagenda(int argc, char** argv) try {
  int days = 7;
  if (argc >= 3 && !readdays(argv[2], days)) {
    std::fprintf(stderr, "duebook: --agenda takes a number of days from 0 to 366, not \"%s\"\n", argv[2]);
    return exitfailed;
  }
  quietpaths();
  if (!loadquietly()) return finishoutput(exitfailed);
  return endreport(writeagenda(days).attention ? 1 : 0);
} catch (const std::bad_alloc&) {
  nomemory();
}

// The tasks that hold the second argument.
int printfound(int argc, char** argv) try {
  if (argc < 3) {
    std::fprintf(stderr, "duebook: --find needs a text: duebook --find TEXT\n");
    return exitfinderror;
  }
  quietpaths();
  if (!loadquietly()) return finishoutput(exitfinderror, exitfinderror);
  const std::optional<std::string> text = cp437argument(argv[2]);
  const bool found = text && writefound(*text) != 0;
  return finishoutput(found ? exitfound : exitnonefound, exitfinderror);
} catch (const std::bad_alloc&) {
  nomemory();
}

// An unreadable data file gives no calendar at all: a calendar that
// subscribes to the export would otherwise drop the tasks it missed.
int exportcalendar(int argc, char** argv) try {
  if (argc < 3) {
    std::fprintf(stderr, "duebook: --export needs a format: duebook --export ics\n");
    return exitfailed;
  }
  if (std::strcmp(argv[2], "ics") != 0) {
    std::fprintf(stderr, "duebook: unknown export format \"%s\": duebook --export ics\n", argv[2]);
    return exitfailed;
  }
  quietpaths();
  timestamp(startstamp);
  if (!writeloadnotes(icsexport(datpath))) return finishoutput(exitfailed);
  return finishoutput(exitdone);
} catch (const std::bad_alloc&) {
  nomemory();
}

int merge(int argc, char** argv) { return mergedriver(argc - 2, argv + 2); }

// The absolute path of the vdir; empty, with the reason on standard
// error, when it is no folder a state line can name.
std::string vdirpath(const char* folder) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(folder, nullptr), &std::free);
  struct stat status;
  if (!real || stat(real.get(), &status) != 0) {
    std::fprintf(stderr, "duebook: %s: %s\n", folder, std::strerror(errno));
    return {};
  }
  if (!S_ISDIR(status.st_mode)) {
    std::fprintf(stderr, "duebook: %s: %s\n", folder, std::strerror(ENOTDIR));
    return {};
  }
  const std::string path = real.get();
  if (hascontrol(path)) {
    std::fprintf(stderr, "duebook: %s: a folder name with a control character cannot be synced\n", folder);
    return {};
  }
  return path;
}

// A line of the locks on standard error, its paths' control characters as
// glyphs (they may come from a link another user made), its line end kept.
void errwriteline(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  errwritestored(line);
  std::fputc('\n', stderr);
}

// A save of the command: true when project.dat itself was written.
bool savequietly() {
  const StoreReport report = savefile(datpath);
  for (const StoreNote& note : report.notes) writenote(note);
  return report.failed == StoreStep::none && !report.beside;
}


int syncwith(const char* folder) {
  const std::string vdir = vdirpath(folder);
  if (vdir.empty()) return exitfailed;
  const FolderLocks locks = lockdatafolders(datpath, lckpath);
  if (locks.state != LOCKTAKEN && locks.state != LOCKNONE) {
    errwriteline(locks.refusal);
    return locks.state == LOCKINUSE ? EX_TEMPFAIL : exitfailed;
  }
  for (const std::string& warning : locks.warnings) errwriteline(warning);
  // No data file yet is a planner without tasks, which the sync may give
  // some: nothing to say.
  const StoreReport load = loadrecords();
  if (!(load.failed == StoreStep::open && load.error == ENOENT) && !writeloadnotes(load)) return exitfailed;
  char today[9];
  startdate(today);
  const SyncRun run = syncvdir(vdir, synpath, today);
  const auto tell = [](std::string_view problem) {
    std::fputs("duebook: ", stderr);
    errwritestored(problem);
    std::fputs("\n", stderr);
  };
  for (const std::string& problem : run.errors) tell(problem);
  if (run.failed) return exitfailed;
  if (changed != 0 && !savequietly()) return exitfailed;
  if (const Outcome written = writesyncstate(run); !written) {
    tell(written.why);
    return exitfailed;
  }
  if (const std::string counts = synccounts(run); !counts.empty()) conwrite(counts + "\n");
  return finishoutput(run.errors.empty() ? exitdone : exitfailed);
}

int sync(int argc, char** argv) try {
  if (argc < 3) {
    std::fprintf(stderr, "duebook: --sync needs a folder: duebook --sync DIR\n");
    return exitfailed;
  }
  quietpaths();
  timestamp(startstamp);
  return syncwith(argv[2]);
} catch (const std::bad_alloc&) {
  nomemory();
}

struct Command {
  const char* argument;
  int (*run)(int argc, char** argv);
};

// A typo such as --reprot must not open the menus, nor write a screen into
// a pipe. The option is quoted with its control characters as "?".
int unknownoption(const char* option) {
  std::string shown = option;
  for (char& c : shown)
    if (iscontrol(static_cast<unsigned char>(c))) c = '?';
  std::fprintf(stderr, "duebook: unknown option %s (see duebook --help)\n", shown.c_str());
  return exitusage;
}

const Command commands[] = {
    {"--help", printusage},
    {"-h", printusage},
    {"--version", printversion},
    {"--report", printreport},
    {"--agenda", printagenda},
    {"--find", printfound},
    {"--export", exportcalendar},
    {"--merge", merge},
    {"--sync", sync},
};

}  // namespace

int runcommandline(int argc, char** argv) {
  if (argc < 2) return -1;
  for (const Command& command : commands)
    if (std::strcmp(argv[1], command.argument) == 0) return command.run(argc, argv);
  // Any other "--..." is a mistyped option; "--" alone, like every other
  // argument, is ignored.
  if (std::strncmp(argv[1], "--", 2) == 0 && argv[1][2] != '\0') return unknownoption(argv[1]);
  return -1;
}

bool duecheckasked(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "-f") == 0; }
