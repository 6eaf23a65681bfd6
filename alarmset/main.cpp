// alarmset: adds one alarm to an alarm file of five slots, creating the file
// when it does not exist.
//   alarmset filename hh:mm {a|p} description...
// Nothing is printed on success (exit code 0); every failure prints one
// message and ends with exit code 1.
#include <cstdio>
#include <span>

#include "alarmfile/alarmfile.h"
#include "alarmfile/alarmio.h"

namespace {

const char* stepmessage(AlarmStep step) {
  switch (step) {
    case AlarmStep::create: return "*** ERROR *** Unable to create data file";
    case AlarmStep::lock: return "*** ERROR *** Unable to lock data file";
    case AlarmStep::read: return "*** ERROR *** Error reading data file";
    case AlarmStep::write: return "*** ERROR *** Unable to write data file";
    case AlarmStep::close: return "*** ERROR *** Unable to close data file";
    case AlarmStep::none:
    case AlarmStep::open: break;
  }
  return "*** ERROR *** Unable to open data file";
}

// The step's message, ": " and the reason (the system's text or our own),
// and a line end, on standard error.
int report(const AlarmFault& fault) {
  std::fprintf(stderr, "%s: %s\n", stepmessage(fault.step), fault.reason.c_str());
  return 1;
}

// Adds the alarm to the file at `path`, creating the file when there is
// none. A first run that finds the file created by another run meanwhile
// adds its alarm to that file.
int setalarm(const char* path, AlarmTime time, const char* meridiem, std::span<const char* const> words) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    AlarmFile file;
    AlarmBuffer buffer{};
    AlarmFault fault;
    const int opened = openalarmfile(path, true, alarmlockforever, file, buffer, fault);
    if (opened == alarmfailed) return report(fault);
    if (opened == alarmopened) {
      if (addalarm(buffer, time, meridiem, words) < 0) {
        std::printf("*** ERROR *** 5 alarms already set\n\n");
        return 1;
      }
      return writealarmfile(file, buffer, fault) == 0 ? 0 : report(fault);
    }
    newalarmfile(buffer);
    addalarm(buffer, time, meridiem, words);
    const int created = createalarmfile(path, buffer, fault);
    if (created == alarmfailed) return report(fault);
    if (created == alarmcreated) return 0;
  }
  return report({AlarmStep::create, 0, std::string(path) + " keeps appearing and vanishing"});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::printf("Correct form:  %s filename hh:mm {a|p} description\n", argv[0]);
    return 1;
  }

  // The time is checked before any file is touched.
  AlarmTime time{};
  if (!parsealarmtime(argv[2], time)) {
    std::fprintf(stderr, "*** ERROR *** Invalid time \"%s\": give hh:mm, one or two digits each\n", argv[2]);
    return 1;
  }
  if (!alarmtimeinrange(time)) {
    std::fprintf(stderr, "*** ERROR *** Invalid time \"%s\": the hour goes from 0 to 12, the minute from 0 to 59\n",
                 argv[2]);
    return 1;
  }

  std::span<const char* const> words(argv + 4, static_cast<std::size_t>(argc - 4));
  return setalarm(argv[1], time, argv[3], words);
}
