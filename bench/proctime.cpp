// Times a whole command: runs it RUNS times with standard input and output
// on /dev/null and no controlling terminal, and prints the median wall time
// in milliseconds and the largest peak resident memory in kilobytes.
//
// usage: proctime RUNS [-e NAME=VALUE]... command [arguments...]
// (-e sets a variable in the command's environment only)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS command [arguments...]\n", argv[0]);
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[1]));
  int first = 2;
  std::vector<char*> settings;
  while (first + 1 < argc && std::string_view(argv[first]) == "-e") {
    settings.push_back(argv[first + 1]);
    first += 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "%s: no command\n", argv[0]);
    return 2;
  }
  std::vector<double> times;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    auto begin = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
      setsid();  // no controlling terminal: a key wait ends at once
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      for (char* setting : settings) putenv(setting);
      execvp(argv[first], argv + first);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      std::fprintf(stderr, "%s: cannot run %s\n", argv[0], argv[first]);
      return 1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    peak = std::max(peak, usage.ru_maxrss);
  }
  std::sort(times.begin(), times.end());
  double median = times.size() % 2 ? times[times.size() / 2]
                                   : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  std::printf("%.2f %ld\n", median, peak);
  return 0;
}
