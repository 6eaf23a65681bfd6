// Times a whole command on a pseudo-terminal of 24 rows and 80 columns, as
// a user at a terminal would see it: the master side is read as fast as it
// comes until the program ends, and prompts are answered with keys.
//
// usage: ptyrun RUNS [-e NAME=VALUE]... [-a TEXT KEYS | -w SECONDS TEXT KEYS]...
//               command [arguments...]
//
// Each -a waits, after the previous one has been answered, for TEXT in the
// output and then types KEYS, if any (once the terminal is in raw mode, so
// that the line discipline neither buffers nor echoes them). -w does the
// same, but lets the program sit idle for SECONDS after TEXT before typing
// KEYS. Prints the median wall time to the end of the program in
// milliseconds, the largest peak resident memory in kilobytes, and the
// median time at which each TEXT appeared.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/retry.h"
#include "base/writeall.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Answer {
  std::string text;
  std::string keys;
  double pause = 0;  // seconds between seeing the text and typing the keys
};

struct Outcome {
  double total = 0;
  long peakkb = 0;
  std::vector<double> seen;  // ms at which each answer's text appeared
  bool ok = true;
};

double since(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Types the keys once the program has switched off line editing (or after
// two seconds, for a program that reads in canonical mode). No keys: the
// text is only waited for.
void typekeys(int master, std::string_view keys) {
  if (keys.empty()) return;
  const auto limit = Clock::now() + std::chrono::seconds(2);
  termios mode{};
  while (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) != 0 && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  writeall(master, keys);
}

Outcome runonce(char** command, const std::vector<char*>& settings, const std::vector<Answer>& answers) {
  Outcome outcome;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("ptyrun: pseudo-terminal");
    std::exit(1);
  }
  const std::string slavename = ptsname(master);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &size);

  const auto begin = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int slave = open(slavename.c_str(), O_RDWR);
    if (slave < 0) _exit(126);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (char* setting : settings) putenv(setting);
    execvp(command[0], command);
    _exit(127);
  }

  std::vector<char> block(1 << 16);
  std::string window;  // the last bytes read, long enough to hold a text cut in two
  std::size_t next = 0;
  for (;;) {
    const ssize_t got = retryeintr([&] { return ::read(master, block.data(), block.size()); });
    if (got <= 0) break;  // EIO: the program has ended and its output is read
    if (next == answers.size()) continue;
    window.append(block.data(), std::size_t(got));
    const std::string& text = answers[next].text;
    const std::size_t found = window.find(text);
    if (found != std::string::npos) {
      outcome.seen.push_back(since(begin));
      if (answers[next].pause > 0) std::this_thread::sleep_for(std::chrono::duration<double>(answers[next].pause));
      typekeys(master, answers[next].keys);
      window.erase(0, found + text.size());
      ++next;
    }
    if (window.size() > 4096) window.erase(0, window.size() - 4096);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  outcome.total = since(begin);
  outcome.peakkb = usage.ru_maxrss;
  close(master);
  if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) {
    std::fprintf(stderr, "ptyrun: cannot run %s\n", command[0]);
    std::exit(1);
  }
  if (next != answers.size()) {
    std::fprintf(stderr, "ptyrun: %s ended before showing \"%s\"\n", command[0], answers[next].text.c_str());
    outcome.ok = false;
  }
  return outcome;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s RUNS [-e NAME=VALUE]... [-a TEXT KEYS | -w SECONDS TEXT KEYS]... command [arguments...]\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  int first = 2;
  std::vector<char*> settings;
  std::vector<Answer> answers;
  for (;;) {
    const std::string_view option = first < argc ? argv[first] : "";
    if (option == "-e" && first + 1 < argc) {
      settings.push_back(argv[first + 1]);
      first += 2;
    } else if (option == "-a" && first + 2 < argc) {
      answers.push_back({argv[first + 1], argv[first + 2]});
      first += 3;
    } else if (option == "-w" && first + 3 < argc) {
      answers.push_back({argv[first + 2], argv[first + 3], std::atof(argv[first + 1])});
      first += 4;
    } else {
      break;
    }
  }
  if (first >= argc) {
    std::fprintf(stderr, "%s: no command\n", argv[0]);
    return 2;
  }
  std::vector<double> totals;
  std::vector<std::vector<double>> seen(answers.size());
  long peak = 0;
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    const Outcome outcome = runonce(argv + first, settings, answers);
    ok = ok && outcome.ok;
    totals.push_back(outcome.total);
    peak = std::max(peak, outcome.peakkb);
    for (std::size_t a = 0; a < outcome.seen.size(); ++a) seen[a].push_back(outcome.seen[a]);
  }
  std::printf("%.2f %ld", median(totals), peak);
  for (const auto& times : seen) std::printf(" %.2f", times.empty() ? 0.0 : median(times));
  std::printf("\n");
  return ok ? 0 : 1;
}
