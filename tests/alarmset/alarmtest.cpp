/*
 * Builds 60-byte slot images, takes comparable pictures of folders, converts local times and runs
 * programs as child processes for the tests. A Child sends its program's output to files, which
 * out, err and waitout read back from disk, so they work while it runs and after it ended. Its pid
 * and status carry the life cycle: a positive pid with a negative status means started and not yet
 * reaped, and signals go out only in that state. run wraps one Child from start to cleanup.
 */
#include "tests/alarmset/alarmtest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <thread>

extern char** environ;

namespace alarmtest {

std::string freeslot() {
  std::string s(60, ' ');
  s[0] = s[1] = '\xFF';
  return s;
}

// The slot stays 60 bytes only when display has exactly six bytes and description at most 52 (8 +
// 52 = 60); other lengths shift or lengthen it.
std::string setslot(int minute, int hour, const std::string& display, const std::string& description) {
  std::string s(60, ' ');
  s[0] = static_cast<char>(minute);
  s[1] = static_cast<char>(hour);
  s.replace(2, 6, display);
  s.replace(8, description.size(), description);
  return s;
}

std::string freshfile() { return freeslot() + freeslot() + freeslot() + freeslot() + freeslot(); }

// Slots count from 0: slot 2 is bytes 120 to 179.
std::string slotof(const std::string& file, int slot) {
  return file.substr(static_cast<std::size_t>(slot) * 60, 60);
}

std::string snapshot(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::ostringstream line;
    struct stat info;
    // lstat describes a link itself, where stat would describe its target.
    lstat(entry.path().c_str(), &info);
    line << fs::relative(entry.path(), folder).string() << " mode " << std::oct << info.st_mode;
    if (S_ISLNK(info.st_mode)) line << " -> " << fs::read_symlink(entry.path()).string();
    else if (S_ISREG(info.st_mode)) line << " [" << readfile(entry.path()).value_or("?") << "]";
    entries.push_back(line.str());
  }
  // Directory iteration has no fixed order, so two snapshots compare equal only once sorted.
  std::sort(entries.begin(), entries.end());
  std::string all;
  for (const auto& e : entries) all += e + "\n";
  return all;
}

LocalZone::LocalZone(const char* tz) {
  // Copied before setenv, which may invalidate the pointer getenv gave; saved stays empty when TZ
  // was unset, so that the destructor unsets it again.
  if (const char* before = getenv("TZ")) saved = before;
  setenv("TZ", tz, 1);
  tzset();
}

LocalZone::~LocalZone() {
  if (saved) setenv("TZ", saved->c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

std::time_t localmoment(const std::string& text) {
  std::tm fields{};
  char zone[16] = "";
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d %15s", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                  &fields.tm_hour, &fields.tm_min, &fields.tm_sec, zone) != 7)
    return -1;
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  // mktime shifts a reading that does not fit the zone, so only a moment that prints back as the
  // same text counts. With 02:30:20 CEST on the night the clock goes back, the winter reading
  // prints CET and is passed over, and the summer one matches. The text must therefore be
  // zero-padded as localtext writes it.
  for (int summer : {0, 1}) {
    std::tm reading = fields;
    reading.tm_isdst = summer;
    const std::time_t moment = mktime(&reading);
    if (localtext(moment) == text) return moment;
  }
  return -1;
}

std::string localtext(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
  return text;
}

namespace {

// The inherited environment with `env` added or replaced.
std::vector<std::string> environmentwith(const std::vector<std::string>& env) {
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) all.emplace_back(*e);
  for (const auto& setting : env) {
    // The name keeps its '=', so that setting TZ= leaves TZDIR= alone.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(all, [&](const std::string& e) { return e.starts_with(name); });
    all.push_back(setting);
  }
  return all;
}

// The pointers lead into the strings of texts, which must stay alive and unchanged while the list
// is used.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (auto& t : texts) list.push_back(t.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
             const std::vector<std::string>& env)
    : outpath(out), errpath(err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = environmentwith(env);
  std::vector<char*> argp = pointers(args), envp = pointers(environment);
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
  // Also reaps a child that ended without a wait, so no zombie stays behind.
  if (pid > 0 && status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

int Child::wait(int ms) {
  if (pid <= 0) return -1;
  if (status >= 0) return status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // Marks the child as reaped, so no later signal can reach a process that reuses the pid; another
  // wait then returns 137, not -1.
  status = 128 + SIGKILL;
  return -1;
}

void Child::signal(int sig) {
  if (pid > 0 && status < 0) kill(pid, sig);
}

std::string Child::out() const { return readfile(outpath).value_or(""); }
std::string Child::err() const { return readfile(errpath).value_or(""); }

bool Child::waitout(const std::string& text, int ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (out().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

long Child::cputicks() const {
  // Needs a child not yet reaped, since its /proc entry goes with it.
  const std::string stat = testfiles::readfile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold blanks: count fields after it.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stol(field);
  return ticks;
}

RunResult run(const std::vector<std::string>& argv, const fs::path& scratch, const std::vector<std::string>& env) {
  // Names of their own, so that runs at the same time keep their output apart.
  static int count = 0;
  const std::string stem = "run" + std::to_string(getpid()) + "-" + std::to_string(++count);
  const fs::path out = scratch / (stem + ".out"), err = scratch / (stem + ".err");
  RunResult result;
  {
    Child child(argv, out, err, env);
    result.exitcode = child.wait();
    result.out = child.out();
    result.err = child.err();
  }
  fs::remove(out);
  fs::remove(err);
  return result;
}

}  // namespace alarmtest
