// Runs a program with its clock set by libfaketime, without the faketime
// wrapper: the wrapper forks and waits (so signals meant for the program
// reach the wrapper) and leaves a semaphore and shared memory behind when
// it is killed, which later runs trip over.
//
// usage: fixedtime "YYYY-MM-DD hh:mm:ss" program [arguments...]
//        (the clock starts at that moment and runs on)
//        fixedtime -f "YYYY-MM-DD hh:mm:ss" program [arguments...]
//        (the clock stands still at that moment)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  bool frozen = argc > 1 && std::strcmp(argv[1], "-f") == 0;
  int first = frozen ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: %s [-f] \"YYYY-MM-DD hh:mm:ss\" program [arguments...]\n", argv[0]);
    return 2;
  }
  std::string moment = frozen ? argv[first] : std::string("@") + argv[first];
  std::string preload = LIBFAKETIME;
  if (const char* earlier = std::getenv("LD_PRELOAD"); earlier && *earlier)
    preload += std::string(":") + earlier;
  setenv("FAKETIME", moment.c_str(), 1);
  setenv("LD_PRELOAD", preload.c_str(), 1);
  execvp(argv[first + 1], argv + first + 1);
  std::fprintf(stderr, "%s: cannot run %s\n", argv[0], argv[first + 1]);
  return 127;
}
