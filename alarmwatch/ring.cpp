/*
 * Prints the alarm first, then tries to hand it to the desktop, so the printed line never depends
 * on the notification. Without a display or a notify-send to run, the second step ends quietly.
 * The command runs as a child whose pid is not kept; once ended it stays a zombie until
 * reapnotifiers collects it.
 */
#include "alarmwatch/ring.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool graphicalsession() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The first executable regular file of that name in a folder of PATH; empty
// when there is none.
std::string findonpath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string folders = path;
  std::size_t start = 0;
  // With <=, a trailing colon still gives its empty entry: for "/bin:" start becomes 5, the size,
  // and "." is tried.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    // An empty entry is the current folder, as the shell takes it.
    std::string folder = end > start ? folders.substr(start, end - start) : ".";
    std::string candidate = folder + "/" + name;
    struct stat info;
    // Folders can pass the X_OK test too, hence S_ISREG.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

// Notification servers read the body as markup.
std::string escapemarkup(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // One pass over the input, so the & of an added "&lt;" is not escaped again.
    if (c == '&') escaped += "&amp;";
    else if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else escaped += c;
  }
  return escaped;
}

void notify(const Alarm& alarm) {
  if (!graphicalsession()) return;
  std::string program = findonpath("notify-send");
  if (program.empty()) return;
  // The "--" keeps a description that begins with a dash from being read as an option.
  std::vector<std::string> args = {"notify-send", "--urgency=critical", "--app-name=alarmwatch", "--",
                                   "Alarm " + alarmclock(alarm)};
  if (!alarm.description.empty()) args.push_back(escapemarkup(alarm.description));
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The command gets the signals that the watcher blocks for itself.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGCHLD, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child;
  if (posix_spawn(&child, program.c_str(), nullptr, &attr, argv.data(), environ) != 0)
    std::fprintf(stderr, "alarmwatch: cannot run %s\n", program.c_str());
  posix_spawnattr_destroy(&attr);
}

}  // namespace

void ringalarm(const Alarm& alarm) {
  std::printf("*** ALARM *** %s\a\n", alarmline(alarm).c_str());
  std::fflush(stdout);
  notify(alarm);
}

void reapnotifiers() {
  // Several children may end behind a single SIGCHLD, hence the loop; 0 (others still running) or
  // -1 (no children) ends it.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}
