// alarmwatch: rings the alarms that alarmset writes.
//   alarmwatch FILE         lists the alarms, then watches the file and rings
//                           each alarm at its time, freeing its slot
//   alarmwatch --once FILE  rings what is due this minute and ends (for cron)
//   alarmwatch --list FILE  lists the alarms and ends
// Watching, it sleeps until the next alarm's minute or until the file
// changes; SIGTERM and SIGINT end it with 0, and so does the loss of the
// terminal it writes to, so that a watcher left behind by a closed session
// never takes an alarm from the next one.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alarmfile/alarmfile.h"
#include "alarmfile/alarmio.h"
#include "alarmwatch/alarmtimes.h"
#include "alarmwatch/ring.h"
#include "base/pathfolder.h"

namespace {

constexpr int lookok = 0;
constexpr int lookmissing = 1;   // no file yet
constexpr int lookproblem = 2;   // a file that is no alarm file, or a failed step
constexpr int lookbusy = 3;      // locked by another program for too long

// What one look at the alarm file found.
struct Look {
  int status = lookok;
  std::vector<Alarm> alarms;  // the alarms set (after ringing, those left)
  std::vector<Alarm> rung;    // the alarms rung
  std::string problem;        // the message for lookproblem and lookbusy
};

// How long a look waits for the lock before it says the file is busy.
constexpr int lockwaitms = 2000;

std::string faultmessage(const char* path, const AlarmFault& fault) {
  if (fault.errnum != 0) return std::string("alarmwatch: ") + path + ": " + fault.reason;
  return "alarmwatch: " + fault.reason;
}

std::string sizemessage(const char* path, off_t size) {
  return std::string("alarmwatch: ") + path + " is " + std::to_string(size) + " bytes long, shorter than " +
         std::to_string(alarmfilesize) + ": not an alarm file";
}

// Opens, locks and reads the file; `file` stays open (and locked) on lookok.
// A file longer than 300 bytes is read by its first 300, and the bytes
// behind them are never written: alarmset keeps them too.
Look openlook(const char* path, bool update, AlarmFile& file, AlarmBuffer& buffer) {
  Look look;
  AlarmFault fault;
  const int opened = openalarmfile(path, update, lockwaitms, file, buffer, fault);
  if (opened == alarmmissing) {
    look.status = lookmissing;
  } else if (opened == alarmfailed) {
    look.status = fault.step == AlarmStep::lock && fault.errnum == 0 ? lookbusy : lookproblem;
    look.problem = fault.step == AlarmStep::read && fault.errnum == 0 ? sizemessage(path, file.size())
                                                                      : faultmessage(path, fault);
  }
  if (look.status != lookok) file.reset();
  return look;
}

Look listlook(const char* path) {
  AlarmFile file;
  AlarmBuffer buffer{};
  Look look = openlook(path, false, file, buffer);
  if (look.status == lookok) look.alarms = readalarms(buffer);
  return look;
}

// Rings every set alarm for which `due` holds and frees its slot; the
// alarms are rung once the file is written back and unlocked. The file is
// opened for writing only when something is due: closing a file opened for
// writing is a change to inotify, and would wake the watcher again.
template <typename Due>
Look ringdue(const char* path, Due due) {
  Look look = listlook(path);
  if (look.status != lookok || std::none_of(look.alarms.begin(), look.alarms.end(), due)) return look;

  AlarmFile file;
  AlarmBuffer buffer{};
  look = openlook(path, true, file, buffer);
  if (look.status != lookok) return look;
  for (Alarm& alarm : readalarms(buffer)) {
    if (due(alarm)) {
      freealarm(buffer, alarm.slot);
      look.rung.push_back(std::move(alarm));
    } else {
      look.alarms.push_back(std::move(alarm));
    }
  }
  if (!look.rung.empty()) {
    AlarmFault fault;
    if (writealarmfile(file, buffer, fault) != 0)
      std::fprintf(stderr, "%s (the alarm stays set)\n", faultmessage(path, fault).c_str());
  }
  file.reset();
  for (const Alarm& alarm : look.rung) ringalarm(alarm);
  return look;
}

void printlist(const char* path, const Look& look) {
  if (look.status == lookmissing) {
    std::printf("No alarms set: %s does not exist yet.\n", path);
  } else if (look.status == lookok && look.alarms.empty()) {
    std::printf("No alarms set.\n");
  } else {
    for (const Alarm& alarm : look.alarms)
      std::printf("%d  %s  %s\n", alarm.slot + 1, alarmclock(alarm).c_str(), alarm.description.c_str());
  }
  std::fflush(stdout);
}

// The clock read once for each look, so that what is due and how long to
// sleep agree.
struct Now {
  std::time_t second;  // the real instant, in whole seconds
  int ms;              // milliseconds into that second
};

Now readclock() {
  timespec moment{};
  clock_gettime(CLOCK_REALTIME, &moment);
  return {moment.tv_sec, static_cast<int>(moment.tv_nsec / 1'000'000)};
}

int listmode(const char* path) {
  Look look = listlook(path);
  if (look.status == lookproblem || look.status == lookbusy) {
    std::fprintf(stderr, "%s\n", look.problem.c_str());
    return 1;
  }
  printlist(path, look);
  return 0;
}

int oncemode(const char* path) {
  const Now now = readclock();
  const std::time_t after = minutestart(now.second) - 1;
  Look look = ringdue(path, [&](const Alarm& alarm) { return cameddue(alarm, after, now.second); });
  if (look.status == lookproblem || look.status == lookbusy) {
    std::fprintf(stderr, "%s\n", look.problem.c_str());
    return 1;
  }
  return 0;
}

// The watcher: an inotify descriptor on the file and its folder, the
// signals as a descriptor, and what has been rung.
class Watcher {
 public:
  explicit Watcher(const char* alarmpath) : path(alarmpath), folder(folderof(alarmpath)) {
    const std::string text = alarmpath;
    name = text.substr(text.rfind('/') + 1);  // the whole text without a slash
  }
  ~Watcher() {
    if (events >= 0) close(events);
    if (signals >= 0) close(signals);
    if (timer >= 0) close(timer);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  int run();

 private:
  bool setup();
  void watchpaths();
  void tell(const Look& look);
  bool alreadyrung(const Alarm& alarm) const;
  int sleepms(const Look& look, const Now& now) const;
  bool wait(int ms);
  bool terminalgone() const;
  bool drainevents();

  const char* path;
  std::string folder;
  std::string name;
  int events = -1;     // inotify
  int signals = -1;    // signalfd for SIGTERM, SIGINT, SIGCHLD
  int timer = -1;      // timerfd on the boot clock, which counts a suspend too
  int folderwatch = -1;
  int filewatch = -1;
  bool watchtold = false;         // the folder could not be watched, and we said so
  bool onterminal = false;        // standard output is a terminal, or was one until it hung up
  std::string lastproblem;        // said once until it changes
  std::time_t checkedupto = 0;    // the last instant looked at
  std::time_t rungminute = -1;    // the instant the minute of `rungnow` began
  std::vector<std::string> rungnow;  // alarms rung in it whose slot could not be freed
};

bool Watcher::setup() {
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGTERM, SIGINT, SIGCHLD}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  signals = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  // A reader of our output that goes away must not end the watcher.
  std::signal(SIGPIPE, SIG_IGN);
  events = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  // Without it the sleep is a poll timeout, which stops while the computer
  // is suspended.
  timer = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (signals < 0 || events < 0) {
    std::fprintf(stderr, "alarmwatch: cannot watch %s: %s\n", path, std::strerror(errno));
    return false;
  }
  // Asked once: a terminal that hangs up answers EIO to isatty from then
  // on, and one already gone at the start is the same loss.
  onterminal = isatty(STDOUT_FILENO) != 0 || errno == EIO;
  return true;
}

// The folder shows the file appear, vanish and be replaced; the file itself
// (through a symbolic link too) shows it change. Watches are renewed at
// every look, so a file or folder made anew is watched again.
void Watcher::watchpaths() {
  constexpr uint32_t foldermask =
      IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  constexpr uint32_t filemask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  folderwatch = inotify_add_watch(events, folder.c_str(), foldermask);
  if (folderwatch < 0 && !watchtold) {
    std::fprintf(stderr, "alarmwatch: cannot watch the folder %s: %s\n", folder.c_str(), std::strerror(errno));
    watchtold = true;
  }
  if (folderwatch >= 0) watchtold = false;
  filewatch = inotify_add_watch(events, path, filemask);
}

// Problems are said once, and again only when they change.
void Watcher::tell(const Look& look) {
  if (look.status != lookproblem && look.status != lookbusy) {
    lastproblem.clear();
    return;
  }
  if (look.problem == lastproblem) return;
  std::fprintf(stderr, "%s\n", look.problem.c_str());
  lastproblem = look.problem;
}

std::string rungkey(const Alarm& alarm) { return std::to_string(alarm.slot) + " " + alarmline(alarm); }

bool Watcher::alreadyrung(const Alarm& alarm) const {
  return std::find(rungnow.begin(), rungnow.end(), rungkey(alarm)) != rungnow.end();
}

// Until the next alarm's instant, in real time: across a change of the
// clock, the wall minutes between now and an alarm are not the time to it.
// A look every half hour at most, so that a changed clock or a missed
// change is caught up with.
int Watcher::sleepms(const Look& look, const Now& now) const {
  if (look.status == lookbusy) return 1000;
  std::int64_t best = 30 * 60 * 1000;
  for (const Alarm& alarm : look.alarms) {
    if (!alarm.valid()) continue;
    const std::int64_t seconds = nextalarm(alarm, now.second) - now.second;
    best = std::min(best, seconds * 1000 - now.ms + 20);
  }
  return static_cast<int>(std::max<std::int64_t>(best, 0));
}

// Reads the pending events; true when one concerns the alarm file.
bool Watcher::drainevents() {
  bool relevant = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(events, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->wd == filewatch || (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) ||
          (event->wd == folderwatch && event->len > 0 && name == event->name))
        relevant = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return relevant;
}

// The terminal standard output was on has hung up.
bool Watcher::terminalgone() const {
  if (!onterminal) return false;
  pollfd out{STDOUT_FILENO, 0, 0};
  return poll(&out, 1, 0) > 0 && (out.revents & (POLLHUP | POLLERR));
}

// Sleeps for `ms` or until the file changes: true then, false when the
// watcher is to end.
bool Watcher::wait(int ms) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(ms);
  if (timer >= 0) {
    itimerspec wake{};
    wake.it_value.tv_sec = ms / 1000;
    wake.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000 + 1;  // never 0, which disarms
    timerfd_settime(timer, 0, &wake, nullptr);
  }
  for (;;) {
    int timeout = -1;
    if (timer < 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      if (left <= 0) return true;
      timeout = static_cast<int>(left);
    }
    pollfd fds[4] = {{events, POLLIN, 0}, {signals, POLLIN, 0}, {timer, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    const int n = poll(fds, onterminal ? 4 : 3, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      sleep(1);  // not seen in practice; never a busy loop
      return true;
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) return false;
        if (info.ssi_signo == SIGCHLD) reapnotifiers();
      }
    }
    if (onterminal && (fds[3].revents & (POLLHUP | POLLERR))) return false;
    if ((fds[0].revents & POLLIN) && drainevents()) return true;
    if (fds[2].revents & POLLIN) {
      std::uint64_t expirations;
      if (read(timer, &expirations, sizeof expirations) > 0) return true;
    }
  }
}

int Watcher::run() {
  if (!setup()) return 1;
  watchpaths();
  Look first = listlook(path);
  printlist(path, first);
  tell(first);

  const Now start = readclock();
  checkedupto = minutestart(start.second) - 1;  // alarms of this very minute ring at once
  for (;;) {
    // A terminal gone since the last sleep: no alarm rings for nobody to see.
    if (terminalgone()) return 0;
    watchpaths();
    const Now now = readclock();
    // Minutes passed since the last look (a sleep, a suspend) are caught
    // up with; an alarm set for the current minute rings even if that
    // minute was looked at before it was set.
    const std::time_t thisminute = minutestart(now.second);
    const std::time_t after = std::min(checkedupto, thisminute - 1);
    if (thisminute != rungminute) {
      rungnow.clear();
      rungminute = thisminute;
    }
    Look look = ringdue(
        path, [&](const Alarm& alarm) { return cameddue(alarm, after, now.second) && !alreadyrung(alarm); });
    for (const Alarm& alarm : look.rung) rungnow.push_back(rungkey(alarm));
    checkedupto = now.second;
    tell(look);
    if (!wait(sleepms(look, now))) return 0;
  }
}

void usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: alarmwatch FILE         list the alarms, then ring each at its time\n"
               "       alarmwatch --once FILE  ring what is due this minute and end\n"
               "       alarmwatch --list FILE  list the alarms and end\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc == 2 && argv[1][0] != '-') {
    Watcher watcher(argv[1]);
    return watcher.run();
  }
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return oncemode(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--list") == 0) return listmode(argv[2]);
  usage(stderr);
  return 1;
}
