// The terminal test harness: forkpty, a libvterm screen, and waits that
// poll the master with a time limit.
#include "tests/harness/termharness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/retry.h"
#include "base/utf8.h"
#include "tests/support/testfiles.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounded down and never negative, so 0 means the time is up; a negative value handed to poll
// would wait for ever.
int msleft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

// The master is non-blocking once launch has set it, so a full terminal shows as EAGAIN and is
// waited for in slices of 100 ms. Other errors drop the rest of the bytes without telling the
// caller.
void writeall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = retryeintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) {
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes.remove_prefix(size_t(n));
  }
}

// Only a palette index comes back as a number; a direct RGB colour gives -1 just as the default
// colour does.
int colourof(const VTermColor& colour) {
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -1;
}

}  // namespace

TermHarness::TermHarness(int rows, int columns) : rows(rows), columns(columns) {
  vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  vscreen = vterm_obtain_screen(vt);
  // libvterm crashes on input fed before a reset.
  vterm_screen_reset(vscreen, 1);
}

TermHarness::~TermHarness() {
  // A status still below 0 means the child has not been reaped, so its process id cannot have
  // passed to another process. A job is killed by itself, since it would outlive its parent.
  if (child > 0 && status < 0) {
    if (program != child) ::kill(program, SIGKILL);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  if (master >= 0) ::close(master);
  vterm_free(vt);
}

bool TermHarness::start(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env, const std::string& cwd) {
  return launch(argv, env, cwd, false);
}

bool TermHarness::startjob(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& cwd) {
  return launch(argv, env, cwd, true);
}

namespace {

[[noreturn]] void runprogram(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, const std::string& cwd) {
  // Set before the entries of env, so that a TERM among them replaces it.
  setenv("TERM", "xterm-256color", 1);
  // putenv keeps the pointer it is given, so each entry needs a copy that is not freed.
  for (const std::string& entry : env) putenv(strdup(entry.c_str()));
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// What a job-control shell does for a foreground job: the program in a
// process group of its own, which the terminal serves, and a parent in
// the session that waits for it and ends as it ended. The job's process id
// goes to report.
[[noreturn]] void runjob(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& cwd, int report) {
  // Nothing is ever written to this pipe: the job waits in read until the last write end is closed
  // and the read gives end of file.
  int go[2];
  if (pipe(go) != 0) _exit(126);
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // The job's own copy of the write end would keep that end of file from ever coming.
    close(go[1]);
    char byte;
    // Until the terminal is the job's: a background job that set its
    // terminal's mode would be stopped.
    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(go[0]);
    close(report);
    runprogram(argv, env, cwd);
  }
  close(go[0]);
  // The job is still held here, so its group exists before the terminal is given to it. The order
  // matters: tcsetpgrp needs an existing group of the session.
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  // Sent before the job is let go; launch blocks until it has this id.
  [[maybe_unused]] ssize_t n = write(report, &job, sizeof job);
  close(report);
  close(go[1]);
  int raw;
  while (waitpid(job, &raw, 0) < 0 && errno == EINTR) {
  }
  // Dying by the same signal lets reap see the job's death as the child's: a job ended by SIGTERM
  // (15) still gives 143.
  if (WIFSIGNALED(raw)) {
    ::signal(WTERMSIG(raw), SIG_DFL);
    ::kill(getpid(), WTERMSIG(raw));
  }
  _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 1);
}

}  // namespace

bool TermHarness::launch(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env, const std::string& cwd, bool asjob) {
  // child is not reset when the program ends, so one harness runs one program.
  if (argv.empty() || child > 0) return false;
  int report[2] = {-1, -1};
  if (asjob && pipe(report) != 0) return false;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  char name[128] = "";
  pid_t pid = forkpty(&master, name, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    if (asjob) {
      close(report[0]);
      runjob(argv, env, cwd, report[1]);
    }
    runprogram(argv, env, cwd);
  }
  child = pid;
  program = pid;
  slavename = name;
  if (asjob) {
    // With this copy open, the read below would never return if the parent ended before it
    // reported. A short read leaves program as the child.
    close(report[1]);
    pid_t job = -1;
    if (read(report[0], &job, sizeof job) == sizeof job) program = job;
    close(report[0]);
  }
  // pump reads until EAGAIN and would hang on a blocking master once the output is drained.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return true;
}

// The raw bytes are kept besides being drawn: waitoutput, output and bells look at them, the
// screen calls at the emulator.
void TermHarness::feed(const char* bytes, size_t length) {
  written.append(bytes, length);
  vterm_input_write(vt, bytes, length);
  // Answers the emulator owes the program (a cursor position report).
  char reply[256];
  size_t n;
  while ((n = vterm_output_read(vt, reply, sizeof reply)) > 0)
    if (master >= 0) writeall(master, std::string_view(reply, n));
}

// Waits at most ms for the first bytes, then takes whatever else is there without waiting. False
// means that nothing came; ended tells whether more can come.
bool TermHarness::pump(int ms) {
  if (master < 0 || ended) return false;
  pollfd p{master, POLLIN, 0};
  int ready = ::poll(&p, 1, ms);
  if (ready <= 0) return false;
  bool any = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = retryeintr([&] { return ::read(master, buffer, sizeof buffer); });
    if (n > 0) {
      feed(buffer, size_t(n));
      any = true;
      continue;
    }
    // EIO: every slave descriptor is closed, the program has gone.
    if (n == 0 || (n < 0 && errno != EAGAIN)) ended = true;
    break;
  }
  return any;
}

void TermHarness::type(std::string_view bytes) {
  if (master < 0) return;
  // A user types into a program that reads keys: until the program has put
  // its terminal in raw mode the line discipline would echo and edit them.
  waituntil(WAITMS, [&] {
    termios mode;
    return status >= 0 || ended || !ttymode(mode) || !(mode.c_lflag & ICANON);
  });
  // Reached at the time limit too: the bytes are then sent whatever the mode.
  writeall(master, bytes);
}

// The report puts the column before the row: click(5, 12) sends "0;12;5" ended by M for the press,
// then by m for the release.
void TermHarness::click(int row, int column) {
  std::string at = std::to_string(column) + ";" + std::to_string(row);
  type("\x1b[<0;" + at + "M");
  type("\x1b[<0;" + at + "m");
}

void TermHarness::drag(int row1, int column1, int row2, int column2) {
  std::string from = std::to_string(column1) + ";" + std::to_string(row1);
  std::string to = std::to_string(column2) + ";" + std::to_string(row2);
  type("\x1b[<0;" + from + "M");
  // Adding 32 to button 0 marks movement with the button held.
  type("\x1b[<32;" + to + "M");
  type("\x1b[<0;" + to + "m");
}

// The condition is tested before anything is read, then after each slice of at most 50 ms, because
// some conditions, such as the terminal's mode, can change without any output. Once the terminal
// is gone it is tested a last time instead of waiting out the limit.
template <typename Condition>
bool TermHarness::waituntil(int ms, Condition holds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (holds()) return true;
    int left = msleft(deadline);
    if (left == 0) return false;
    if (!pump(left > 50 ? 50 : left) && (ended || master < 0)) return holds();
  }
}

// The rows are joined by line ends, so a text that wraps onto the next row is not found.
bool TermHarness::waitfor(std::string_view text, int ms) {
  return waituntil(ms, [&] { return screen().find(text) != std::string::npos; });
}

bool TermHarness::waitrow(int r, std::string_view text, int ms) {
  return waituntil(ms, [&] { return row(r).find(text) != std::string::npos; });
}

bool TermHarness::waitcursor(int r, int column, int ms) {
  return waituntil(ms, [&] { return cursor() == std::make_pair(r, column); });
}

bool TermHarness::waitquiet(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(WAITMS);
  for (;;) {
    // Taken before the wait, so a program that ran and slept again within it is noticed. A program
    // that is gone gives -1 both times and counts as quiet.
    const long before = switches();
    // Nothing written for ms is not enough on a busy machine: the program
    // may not have been given the processor to read the keys yet. It must
    // have read them all and slept through the whole while.
    if (!pump(ms) && (status >= 0 || ended || master < 0 ||
                      (unread() == 0 && !running() && switches() == before)))
      return true;
    if (msleft(deadline) == 0) return false;
  }
}

bool TermHarness::waitread(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (status >= 0 || ended || master < 0 || unread() == 0) return true;
    int left = msleft(deadline);
    if (left == 0) return false;
    // Slices of 1 ms notice the read soon after it happens, and draining the output keeps the
    // program from blocking on a full terminal before it reads.
    pump(left > 1 ? 1 : left);
  }
}

size_t TermHarness::unread() {
  if (slavename.empty()) return 0;
  // Opened only for the count: a descriptor kept open would keep the
  // terminal from hanging up when the program ends.
  const int slave = ::open(slavename.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return 0;
  int count = 0;
  if (ioctl(slave, FIONREAD, &count) != 0) count = 0;
  ::close(slave);
  return count > 0 ? size_t(count) : 0;
}

long TermHarness::switches() const {
  const std::string text = testfiles::tryreadfile("/proc/" + std::to_string(program) + "/status").value_or("");
  long total = 0;
  // The leading line end keeps the first name from matching inside "nonvoluntary_ctxt_switches".
  for (const char* field : {"\nvoluntary_ctxt_switches:", "\nnonvoluntary_ctxt_switches:"}) {
    const size_t at = text.find(field);
    if (at == std::string::npos) return -1;
    total += std::strtol(text.c_str() + at + std::strlen(field), nullptr, 10);
  }
  return total;
}

bool TermHarness::running() const {
  const std::string stat = testfiles::tryreadfile("/proc/" + std::to_string(program) + "/stat").value_or("");
  // The command name may itself hold parentheses, so the last one is sought: in "42 (a) b) S 1"
  // the state is the S two places after it.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state == 'R' || state == 'D';
}

// Searches the raw bytes, escape sequences included. The size of output() taken before an action
// serves as from, to find only what came after it.
bool TermHarness::waitoutput(std::string_view bytes, size_t from, int ms) {
  return waituntil(ms, [&] { return written.find(bytes, from) != std::string::npos; });
}

void TermHarness::resize(int newrows, int newcolumns) {
  // Output written for the old size must be drawn at that size first.
  while (pump(0)) {
  }
  rows = newrows;
  columns = newcolumns;
  vterm_set_size(vt, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master >= 0) ioctl(master, TIOCSWINSZ, &size);
}

void TermHarness::forget() {
  // Output still waiting would otherwise be drawn after the wipe. The wipe goes to the emulator
  // directly, so output() does not show it.
  while (pump(0)) {
  }
  const char wipe[] = "\x1b[2J\x1b[H";
  vterm_input_write(vt, wipe, sizeof wipe - 1);
}

char32_t TermHarness::cell(int r, int column) {
  VTermScreenCell c{};
  VTermPos pos{r - 1, column - 1};
  if (r < 1 || r > rows || column < 1 || column > columns) return U' ';
  vterm_screen_get_cell(vscreen, pos, &c);
  return c.chars[0] == 0 ? U' ' : char32_t(c.chars[0]);
}

// A wide character fills two cells but is added once, so the text can hold fewer characters than
// there are columns.
std::string TermHarness::row(int r) {
  std::string text;
  for (int column = 1; column <= columns; ++column) {
    char32_t c = cell(r, column);
    if (c == 0xFFFFFFFF) continue;  // the right half of a wide character
    appendutf8(text, c);
  }
  return text;
}

std::string TermHarness::screen() {
  std::string text;
  for (int r = 1; r <= rows; ++r) text += row(r) + "\n";
  return text;
}

int TermHarness::fg(int r, int column) {
  VTermScreenCell c{};
  vterm_screen_get_cell(vscreen, VTermPos{r - 1, column - 1}, &c);
  return colourof(c.fg);
}

int TermHarness::bg(int r, int column) {
  VTermScreenCell c{};
  vterm_screen_get_cell(vscreen, VTermPos{r - 1, column - 1}, &c);
  return colourof(c.bg);
}

std::pair<int, int> TermHarness::cursor() {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  return {pos.row + 1, pos.col + 1};
}

// The reference is to the growing record itself: a caller that compares before and after needs a
// copy.
const std::string& TermHarness::output() {
  while (pump(0)) {
  }
  return written;
}

// Counts every BEL byte, also one that ends a title sequence.
int TermHarness::bells() {
  const std::string& bytes = output();
  return int(std::count(bytes.begin(), bytes.end(), '\a'));
}

// waitpid can collect a child only once, so the decoded result is kept for later calls: exit code
// 2 stays 2, SIGKILL (9) becomes 137.
bool TermHarness::reap(int options) {
  if (status >= 0) return true;
  if (child <= 0) return false;
  int raw;
  pid_t got = ::waitpid(child, &raw, options);
  if (got != child) return false;
  status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
  return true;
}

bool TermHarness::waitblocked(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const long before = switches();
    ::poll(nullptr, 0, 100);
    // The count must be known: a program that is gone gives -1 twice, which would look like sleep.
    // Nothing is pumped here, since reading would free the program.
    if (status < 0 && unread() > 0 && !running() && before >= 0 && switches() == before) return true;
    if (msleft(deadline) == 0) return false;
  }
}

int TermHarness::waitexit(int ms, bool reading) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  // Keep reading, unless told not to: a program blocked on a full terminal
  // never ends.
  while (!reap(WNOHANG)) {
    int left = msleft(deadline);
    if (left == 0) return -1;
    // After the end pump returns at once, so a plain sleep keeps the loop from spinning.
    if (master < 0 || ended || !reading) {
      ::poll(nullptr, 0, left > 10 ? 10 : left);
    } else {
      pump(left > 10 ? 10 : left);
    }
  }
  // The program's last output may still be in the terminal after its exit.
  while (pump(0)) {
  }
  return status;
}

void TermHarness::hangup() {
  if (master < 0) return;
  // Closing the master discards what has not been read.
  while (pump(0)) {
  }
  ::close(master);
  master = -1;
}

void TermHarness::signal(int sig) {
  if (child > 0 && status < 0) ::kill(program, sig);
}

pid_t TermHarness::pid() const { return program; }

long TermHarness::cputicks() const {
  const std::string stat = testfiles::readfile("/proc/" + std::to_string(program) + "/stat");
  // The command name in parentheses may hold blanks: count fields after it.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  // The first word after the name is field 3, the state; user time is field 14 and system time
  // field 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Asked through the master, this gives the mode the program set on its own side; type relies on
// it.
bool TermHarness::ttymode(struct termios& mode) {
  return master >= 0 && tcgetattr(master, &mode) == 0;
}
