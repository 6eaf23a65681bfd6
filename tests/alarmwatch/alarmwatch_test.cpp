// The alarm reader as a user runs it: the real alarmwatch on real files,
// its clock fixed by fixedtime, alarmset adding alarms while it watches, a
// stand-in notify-send that writes down its arguments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/alarmset/alarmtest.h"

namespace {

using namespace alarmtest;

const std::string bell = "\a";

class AlarmwatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.path().empty());
    dir = scratch.path();
    alarms = dir / "alarms.dat";
    fakebin = dir / "bin";
    notified = fakebin / "notified";
  }

  // alarmwatch with these arguments, its clock standing at `moment`.
  RunResult at(const std::string& moment, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {"DISPLAY="}) {
    std::vector<std::string> argv{FIXEDTIME_PATH, "-f", moment, ALARMWATCH_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> all{"TZ=UTC"};
    all.insert(all.end(), env.begin(), env.end());
    return run(argv, dir, all);
  }
  RunResult once(const std::string& moment, const std::vector<std::string>& env = {"DISPLAY="}) {
    return at(moment, {"--once", alarms.string()}, env);
  }
  RunResult list() { return at("2026-12-25 09:00:00", {"--list", alarms.string()}); }

  // The watcher, its clock starting at `moment` and running on.
  std::unique_ptr<Child> watch(const std::string& moment, const std::vector<std::string>& env = {"DISPLAY="}) {
    std::vector<std::string> all{"TZ=UTC"};
    all.insert(all.end(), env.begin(), env.end());
    return std::make_unique<Child>(
        std::vector<std::string>{FIXEDTIME_PATH, moment, ALARMWATCH_PROGRAM, alarms.string()}, dir / "watch.out",
        dir / "watch.err", all);
  }

  RunResult alarmset(const std::string& time, const std::string& meridiem, const std::string& description) {
    return run({ALARMSET_PROGRAM, alarms.string(), time, meridiem, description}, dir);
  }

  // A notify-send that writes its arguments, one a line, to `notified`.
  std::string fakenotifier() {
    fs::create_directory(fakebin);
    const fs::path script = fakebin / "notify-send";
    writefile(script,
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + notified.string() + ".part\"\n"
              "mv \"" + notified.string() + ".part\" \"" + notified.string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return "PATH=" + fakebin.string() + ":/usr/bin:/bin";
  }
  // The notifier's arguments once it has run; empty when it did not run
  // within ms.
  std::string notifiedargs(int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!fs::exists(notified) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readfile(notified).value_or("");
  }

  ScratchFolder scratch;
  fs::path dir, alarms, fakebin, notified;
};

// Every byte of the file but byte 0 of the slot stays.
std::string withslotfreed(std::string file, int slot) {
  file[static_cast<std::size_t>(slot) * 60] = '\xFF';
  return file;
}

TEST_F(AlarmwatchTest, OnceAtTheAlarmsMinuteRingsAndFreesOnlyByteZero) {
  const std::string file = setslot(30, 14, "0230PM", "call home  ") + setslot(5, 7, "0705AM", "dentist  ") +
                           setslot(0xFF, 16, "0445PM", "freed long ago  ") + setslot(32, 14, "0232PM", "tea  ") +
                           setslot(29, 14, "0229PM", "passed  ");
  writefile(alarms, file);
  RunResult rung = once("2026-12-25 14:30:00");
  EXPECT_EQ(rung.exitcode, 0);
  EXPECT_EQ(rung.out, "*** ALARM *** 02:30 PM call home" + bell + "\n");
  EXPECT_EQ(rung.err, "");
  EXPECT_EQ(readfile(alarms), withslotfreed(file, 0));

  RunResult later = once("2026-12-25 14:31:00");
  EXPECT_EQ(later.exitcode, 0);
  EXPECT_EQ(later.out, "") << "nothing rings a minute later";
  EXPECT_EQ(readfile(alarms), withslotfreed(file, 0));
}

TEST_F(AlarmwatchTest, HourBytesRingAtTheirClockTime) {
  struct Case {
    int hourbyte, minute;
    const char* rings;  // a moment in the alarm's minute
    const char* not12;  // the same clock face twelve hours off
    const char* line;
  };
  const Case cases[] = {
      {0, 0, "2026-12-25 00:00:10", "2026-12-25 12:00:10", "12:00 AM midnight"},
      {12, 0, "2026-12-25 12:00:59", "2026-12-25 00:00:59", "12:00 PM midnight"},
      {24, 0, "2026-12-25 12:00:00", "2026-12-25 00:00:00", "12:00 PM midnight"},  // noon in older files
      {23, 59, "2026-12-31 23:59:30", "2026-12-31 11:59:30", "11:59 PM midnight"},
      {7, 5, "2026-12-25 07:05:00", "2026-12-25 19:05:00", "07:05 AM midnight"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string file = freeslot() + freeslot() + setslot(c.minute, c.hourbyte, "0000AM", "midnight  ") +
                             freeslot() + freeslot();
    writefile(alarms, file);
    RunResult off = once(c.not12);
    EXPECT_EQ(off.exitcode, 0);
    EXPECT_EQ(off.out, "");
    EXPECT_EQ(readfile(alarms), file);
    RunResult on = once(c.rings);
    EXPECT_EQ(on.exitcode, 0);
    EXPECT_EQ(on.out, "*** ALARM *** " + std::string(c.line) + bell + "\n");
    EXPECT_EQ(readfile(alarms), withslotfreed(file, 2));
  }
}

TEST_F(AlarmwatchTest, ListShowsTheSetSlotsAndChangesNothing) {
  const std::string file = setslot(30, 14, "0230PM", "call home  ") + freeslot() +
                           setslot(5, 7, "0705AM", "dentist  ") + setslot(0xFF, 9, "0900AM", "freed  ") +
                           setslot(59, 0xFF, "0000AM", "broken  ");
  writefile(alarms, file);
  RunResult r = list();
  EXPECT_EQ(r.exitcode, 0);
  EXPECT_EQ(r.out, "1  02:30 PM  call home\n3  07:05 AM  dentist\n5  ??:?? ??  broken\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readfile(alarms), file);

  writefile(alarms, freshfile());
  EXPECT_EQ(list().out, "No alarms set.\n");
  fs::remove(alarms);
  RunResult missing = list();
  EXPECT_EQ(missing.exitcode, 0);
  EXPECT_EQ(missing.out, "No alarms set: " + alarms.string() + " does not exist yet.\n");
  EXPECT_FALSE(fs::exists(alarms));
}

TEST_F(AlarmwatchTest, FilesThatAreNoAlarmFileAreReportedAndLeftAlone) {
  const std::string path = alarms.string();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string message;
  };
  const Case cases[] = {
      {"short", [&] { writefile(alarms, std::string(10, '\x1E')); },
       "alarmwatch: " + path + " is 10 bytes long, shorter than 300: not an alarm file\n"},
      {"one byte short", [&] { writefile(alarms, freshfile().substr(1)); },
       "alarmwatch: " + path + " is 299 bytes long, shorter than 300: not an alarm file\n"},
      {"named pipe", [&] { mkfifo(alarms.c_str(), 0600); },
       "alarmwatch: " + path + " is a named pipe, not a regular file\n"},
      {"link to a device", [&] { fs::create_symlink("/dev/zero", alarms); },
       "alarmwatch: " + path + " is a character device, not a regular file\n"},
      {"dangling link", [&] { fs::create_symlink("gone", alarms); },
       "alarmwatch: " + path + " is a symbolic link to gone, which does not exist\n"},
      {"folder", [&] { fs::create_directory(alarms); }, "alarmwatch: " + path + ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    c.prepare();
    const std::string before = snapshot(dir);
    for (const char* mode : {"--once", "--list"}) {
      SCOPED_TRACE(mode);
      RunResult r = at("2026-12-25 14:30:00", {mode, path});
      EXPECT_EQ(r.exitcode, 1) << "-1 means it hung";
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.message);
      EXPECT_EQ(snapshot(dir), before);
    }
  }
}

// A file longer than 300 bytes, whose tail alarmset keeps: its alarms are
// listed and rung, and the bytes behind the slots stay exactly as they were.
TEST_F(AlarmwatchTest, ALongerFileIsReadByItsFirst300BytesAndItsTailStays) {
  const std::string slots = setslot(30, 14, "0230PM", "call home  ") + freeslot() +
                            setslot(5, 7, "0705AM", "dentist  ") + freeslot() + freeslot();
  struct Case {
    const char* what;
    std::string tail;
  };
  const Case cases[] = {
      {"301 bytes", "\n"},
      {"bytes of any kind", std::string("trailing bytes\n\x01\x02\xFF") + std::string(1, '\0')},
      {"a slot behind the five, never rung", setslot(30, 14, "0230PM", "not read  ") + freshfile()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writefile(alarms, slots + c.tail);
    RunResult listed = list();
    EXPECT_EQ(listed.exitcode, 0);
    EXPECT_EQ(listed.out, "1  02:30 PM  call home\n3  07:05 AM  dentist\n");
    EXPECT_EQ(listed.err, "");

    RunResult rung = once("2026-12-25 14:30:00");
    EXPECT_EQ(rung.exitcode, 0);
    EXPECT_EQ(rung.out, "*** ALARM *** 02:30 PM call home" + bell + "\n");
    EXPECT_EQ(rung.err, "");
    EXPECT_EQ(readfile(alarms), withslotfreed(slots, 0) + c.tail);

    auto watcher = watch("2026-12-25 07:05:00");
    EXPECT_TRUE(watcher->waitout("3  07:05 AM  dentist\n*** ALARM *** 07:05 AM dentist" + bell + "\n"))
        << watcher->out() << watcher->err();
    watcher->signal(SIGTERM);
    EXPECT_EQ(watcher->wait(), 0);
    EXPECT_EQ(watcher->err(), "");
    EXPECT_EQ(readfile(alarms), withslotfreed(withslotfreed(slots, 0), 2) + c.tail);
  }
}

// The nights of the clock's changes in Berlin, 2026: on 29 March 01:59:59
// CET is followed by 03:00:00 CEST, on 25 October 02:59:59 CEST by 02:00:00
// CET. The watcher's clock goes to libfaketime as seconds since the epoch,
// which name either showing of a time the clock shows twice.
class ChangeNights : public AlarmwatchTest {
 protected:
  void SetUp() override {
    AlarmwatchTest::SetUp();
    ASSERT_TRUE(fs::exists("/usr/share/zoneinfo/Europe/Berlin")) << "the time zone files: Debian package tzdata";
  }
  const std::vector<std::string> berlin{"TZ=Europe/Berlin", "FAKETIME_FMT=%s", "DISPLAY="};
  LocalZone zone{"Europe/Berlin"};
};

// cron's run at one moment of each night: a time the clock skips rings at
// the first minute after the gap, a time it shows twice at its first
// showing only.
TEST_F(ChangeNights, OnceRingsAnAlarmInTheMinuteOfItsInstant) {
  struct Case {
    const char* moment;
    int hour, minute;
    bool rings;
  };
  const Case cases[] = {
      {"2026-03-29 01:59:20 CET", 3, 0, false},
      {"2026-03-29 03:00:20 CEST", 3, 0, true},
      {"2026-03-29 03:00:20 CEST", 2, 30, true},  // skipped: rung at the gap's end
      {"2026-03-29 03:00:20 CEST", 3, 10, false},
      {"2026-03-29 03:10:20 CEST", 3, 10, true},
      {"2026-10-25 02:30:20 CEST", 2, 30, true},
      {"2026-10-25 02:30:20 CET", 2, 30, false},  // its second showing
      {"2026-10-25 03:00:20 CET", 3, 0, true},
  };
  for (const auto& c : cases) {
    char line[32];
    std::snprintf(line, sizeof line, "%02d:%02d AM alarm", c.hour, c.minute);
    SCOPED_TRACE(std::string(c.moment) + ", " + line);
    const std::time_t moment = localmoment(c.moment);
    ASSERT_NE(moment, -1);
    const std::string file = setslot(c.minute, c.hour, "0000AM", "alarm  ") + freeslot() + freeslot() +
                             freeslot() + freeslot();
    writefile(alarms, file);
    RunResult r = run({FIXEDTIME_PATH, "-f", std::to_string(moment), ALARMWATCH_PROGRAM, "--once", alarms.string()},
                      dir, berlin);
    EXPECT_EQ(r.exitcode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.rings ? "*** ALARM *** " + std::string(line) + bell + "\n" : "");
    EXPECT_EQ(readfile(alarms), c.rings ? withslotfreed(file, 0) : file);
  }
}

// A watcher started at 01:59:50 on the spring night, its clock running
// thirty times as fast: each alarm rings once, when its clock shows the
// alarm's minute, read back from the real time that passed until the line
// came. A watcher that sleeps wall minutes rang 03:00 half an hour late.
TEST_F(ChangeNights, OnTheSpringNightEachAlarmRingsWithinItsMinute) {
  constexpr int speed = 30;
  struct Case {
    std::string slot;
    std::string line;
    const char* minute;  // the minute the watcher's clock shows at the ring
  };
  const Case cases[] = {
      {setslot(2, 3, "0302AM", "two past  "), "*** ALARM *** 03:02 AM two past" + bell + "\n", "2026-03-29 03:02:00 CEST"},
      {setslot(30, 2, "0230AM", "skipped  "), "*** ALARM *** 02:30 AM skipped" + bell + "\n", "2026-03-29 03:00:00 CEST"},
      {setslot(0, 3, "0300AM", "three  "), "*** ALARM *** 03:00 AM three" + bell + "\n", "2026-03-29 03:00:00 CEST"},
  };
  const std::time_t start = localmoment("2026-03-29 01:59:50 CET");
  writefile(alarms, cases[0].slot + cases[1].slot + cases[2].slot + freeslot() + freeslot());

  using clock = std::chrono::steady_clock;
  const auto launched = clock::now();
  Child watcher({FIXEDTIME_PATH, std::to_string(start) + " x" + std::to_string(speed), ALARMWATCH_PROGRAM,
                 alarms.string()},
                dir / "watch.out", dir / "watch.err", berlin);
  ASSERT_TRUE(watcher.started());
  std::vector<std::time_t> rang(std::size(cases), -1);
  for (const auto deadline = launched + std::chrono::seconds(75); clock::now() < deadline;) {
    const std::string out = watcher.out();
    const double seconds = std::chrono::duration<double>(clock::now() - launched).count();
    for (std::size_t i = 0; i < std::size(cases); ++i)
      if (rang[i] < 0 && out.find(cases[i].line) != std::string::npos)
        rang[i] = start + static_cast<std::time_t>(seconds * speed);
    if (std::count(rang.begin(), rang.end(), -1) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    ASSERT_NE(rang[i], -1) << "never rang\n" << watcher.out() << watcher.err();
    const std::time_t minute = localmoment(cases[i].minute);
    EXPECT_GE(rang[i], minute) << localtext(rang[i]);
    EXPECT_LT(rang[i], minute + 60) << localtext(rang[i]);
  }
  watcher.signal(SIGTERM);
  EXPECT_EQ(watcher.wait(), 0);
  EXPECT_EQ(watcher.err(), "");
  EXPECT_EQ(watcher.out(), "1  03:02 AM  two past\n2  02:30 AM  skipped\n3  03:00 AM  three\n" + cases[1].line +
                               cases[2].line + cases[0].line)
      << "each rung once";
  EXPECT_EQ(readfile(alarms), withslotfreed(withslotfreed(withslotfreed(cases[0].slot + cases[1].slot + cases[2].slot +
                                                                          freeslot() + freeslot(), 0), 1), 2));
}

// The real clock's hour and minute (UTC), with a few seconds of the minute
// left for a run. The notifier must not run under fixedtime: libfaketime,
// inherited, would look for the shared clock of a process that has ended.
std::pair<int, int> thisminute() {
  std::time_t now = std::time(nullptr);
  if (now % 60 > 54) {
    std::this_thread::sleep_for(std::chrono::seconds(61 - now % 60));
    now = std::time(nullptr);
  }
  std::tm utc{};
  gmtime_r(&now, &utc);
  return {utc.tm_hour, utc.tm_min};
}

TEST_F(AlarmwatchTest, NotificationOnlyWithAGraphicalSession) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    bool fakeonpath;
    bool notifies;
  };
  const Case cases[] = {
      {"X display", {"DISPLAY=:0", "WAYLAND_DISPLAY="}, true, true},
      {"Wayland", {"DISPLAY=", "WAYLAND_DISPLAY=wayland-0"}, true, true},
      {"text console", {"DISPLAY=", "WAYLAND_DISPLAY="}, true, false},
      {"no notify-send", {"DISPLAY=:0", "PATH=/nonexistent"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fakebin);
    std::vector<std::string> env = c.env;
    if (c.fakeonpath) env.push_back(fakenotifier());
    env.push_back("TZ=UTC");
    // The body is passed as one argument after "--": a leading dash is no
    // option, and markup characters are escaped for the notification server.
    const auto [hour, minute] = thisminute();
    char shown[16];
    std::snprintf(shown, sizeof shown, "%02d:%02d %s", hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? "AM" : "PM");
    writefile(alarms, freeslot() + setslot(minute, hour, "0000AM", "-x & <b>  ") + freeslot() + freeslot() + freeslot());
    RunResult r = run({ALARMWATCH_PROGRAM, "--once", alarms.string()}, dir, env);
    EXPECT_EQ(r.exitcode, 0);
    EXPECT_EQ(r.out, "*** ALARM *** " + std::string(shown) + " -x & <b>" + bell + "\n");
    EXPECT_EQ(r.err, "");
    if (c.notifies)
      EXPECT_EQ(notifiedargs(),
                "--urgency=critical\n--app-name=alarmwatch\n--\nAlarm " + std::string(shown) + "\n-x &amp; &lt;b&gt;\n");
    else
      EXPECT_EQ(notifiedargs(300), "");
  }
}

TEST_F(AlarmwatchTest, AnAlarmSetWhileWatchingRingsAtItsMinute) {
  auto watcher = watch("2026-12-25 14:29:57", {"DISPLAY=:0", fakenotifier()});
  ASSERT_TRUE(watcher->started());
  ASSERT_TRUE(watcher->waitout("No alarms set: " + alarms.string() + " does not exist yet.\n"))
      << watcher->out() << watcher->err();
  RunResult set = alarmset("2:30", "p", "call home");
  ASSERT_EQ(set.exitcode, 0) << set.err;
  const std::string written = readfile(alarms).value_or("");

  ASSERT_TRUE(watcher->waitout("*** ALARM *** 02:30 PM call home" + bell + "\n")) << watcher->out() << watcher->err();
  EXPECT_EQ(notifiedargs(), "--urgency=critical\n--app-name=alarmwatch\n--\nAlarm 02:30 PM\ncall home\n");
  EXPECT_EQ(readfile(alarms), withslotfreed(written, 0));

  watcher->signal(SIGTERM);
  EXPECT_EQ(watcher->wait(), 0);
  EXPECT_EQ(watcher->err(), "");
  EXPECT_EQ(watcher->out(), "No alarms set: " + alarms.string() + " does not exist yet.\n*** ALARM *** 02:30 PM call home" +
                                bell + "\n")
      << "rung once";
}

// Until the process sleeps (state S in /proc), at most ten seconds.
bool waitasleep(const Child& child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::string stat = readfile("/proc/" + std::to_string(child.id()) + "/stat").value_or("");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(AlarmwatchTest, IdleItUsesNoProcessorTimeAndSigintEndsIt) {
  const std::string file = setslot(30, 14, "0230PM", "call home  ") + freeslot() + freeslot() + freeslot() + freeslot();
  writefile(alarms, file);
  auto watcher = watch("2026-12-25 09:00:00");
  ASSERT_TRUE(watcher->waitout("1  02:30 PM  call home\n")) << watcher->err();
  // Its first look done, it sleeps: only from then on is it idle.
  ASSERT_TRUE(waitasleep(*watcher));
  const long before = watcher->cputicks();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LE(watcher->cputicks() - before, 2) << "clock ticks used in two idle seconds";
  watcher->signal(SIGINT);
  EXPECT_EQ(watcher->wait(), 0);
  EXPECT_EQ(watcher->out(), "1  02:30 PM  call home\n");
  EXPECT_EQ(readfile(alarms), file);
}

TEST_F(AlarmwatchTest, ABadFileIsReportedOnceAndWatchedAgainWhenItChanges) {
  writefile(alarms, std::string(10, 'x'));
  auto watcher = watch("2026-12-25 09:15:05");
  const std::string sizeproblem = "alarmwatch: " + alarms.string() + " is 10 bytes long, shorter than 300: not an alarm file\n";
  const auto errhas = [&](const std::string& text) {
    for (int i = 0; i < 500 && watcher->err().find(text) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return watcher->err().find(text) != std::string::npos;
  };
  ASSERT_TRUE(errhas(sizeproblem)) << watcher->err();

  // Made whole elsewhere and renamed into place, with an alarm due now.
  writefile(dir / "new.dat", setslot(15, 9, "0915AM", "stretch  ") + freeslot() + freeslot() + freeslot() + freeslot());
  fs::rename(dir / "new.dat", alarms);
  ASSERT_TRUE(watcher->waitout("*** ALARM *** 09:15 AM stretch" + bell + "\n")) << watcher->out() << watcher->err();

  // A named pipe in its place is reported, never waited on.
  fs::remove(alarms);
  mkfifo(alarms.c_str(), 0600);
  ASSERT_TRUE(errhas("alarmwatch: " + alarms.string() + " is a named pipe, not a regular file\n")) << watcher->err();
  watcher->signal(SIGTERM);
  EXPECT_EQ(watcher->wait(), 0);
  EXPECT_EQ(watcher->err(), sizeproblem + "alarmwatch: " + alarms.string() + " is a named pipe, not a regular file\n")
      << "each problem said once";
}

// A watcher started in the background of a login keeps running after the
// login's terminal has gone; it must end then, or it would take the next
// session's alarms without anyone seeing them.
TEST_F(AlarmwatchTest, ItEndsWhenItsTerminalGoesAway) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  fcntl(master, F_SETFD, FD_CLOEXEC);  // the watcher must not hold it open itself
  Child watcher({FIXEDTIME_PATH, "2026-12-25 09:00:00", ALARMWATCH_PROGRAM, alarms.string()}, name, dir / "watch.err",
                {"TZ=UTC"});
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find("No alarms set") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{master, POLLIN, 0};
    char bytes[256];
    if (poll(&fd, 1, 10) > 0) {
      const ssize_t got = read(master, bytes, sizeof bytes);
      if (got > 0) seen.append(bytes, static_cast<std::size_t>(got));
    }
  }
  ASSERT_NE(seen.find("No alarms set"), std::string::npos) << seen;
  // At once, while the watcher may still be between its look and its sleep.
  close(master);
  EXPECT_EQ(watcher.wait(), 0);
}

// The terminal hangs up before the watcher's first look: it ends without
// ringing the alarm due then, which is left for a watcher someone sees.
TEST_F(AlarmwatchTest, ATerminalGoneBeforeTheFirstLookTakesNoAlarm) {
  const std::string file = setslot(0, 9, "0900AM", "stand up  ") + freeslot() + freeslot() + freeslot() + freeslot();
  writefile(alarms, file);
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Its standard output opened on the terminal, the watcher starts only
  // once the gate is gone: after the terminal has hung up.
  const fs::path gate = dir / "gate";
  writefile(gate, "");
  Child watcher({"/bin/sh", "-c", "while [ -e \"$0\" ]; do sleep 0.01; done; exec \"$@\"", gate.string(),
                 FIXEDTIME_PATH, "2026-12-25 09:00:00", ALARMWATCH_PROGRAM, alarms.string()},
                name, dir / "watch.err", {"TZ=UTC"});
  ASSERT_TRUE(watcher.started());
  close(master);
  fs::remove(gate);
  EXPECT_EQ(watcher.wait(), 0) << "-1 means it went on watching";
  EXPECT_EQ(readfile(alarms), file);
  EXPECT_EQ(watcher.err(), "");
}

TEST_F(AlarmwatchTest, WrongArgumentsGetTheUsageAndTouchNothing) {
  const std::string usage =
      "Usage: alarmwatch FILE         list the alarms, then ring each at its time\n"
      "       alarmwatch --once FILE  ring what is due this minute and end\n"
      "       alarmwatch --list FILE  list the alarms and end\n";
  const std::vector<std::vector<std::string>> calls = {
      {}, {"--once"}, {"--list"}, {"--watch", alarms.string()}, {"--once", alarms.string(), "extra"}, {"-x"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    std::vector<std::string> argv{ALARMWATCH_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv, dir);
    EXPECT_EQ(r.exitcode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
    EXPECT_FALSE(fs::exists(alarms));
  }
  for (const char* help : {"--help", "-h"}) {
    RunResult r = run({ALARMWATCH_PROGRAM, help}, dir);
    EXPECT_EQ(r.exitcode, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
