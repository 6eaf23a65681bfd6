// The terminal test harness: forkpty, a libvterm screen, and waits that
// poll the master with a time limit.
#include "tests/harness/termharness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/retry.h"
#include "tests/support/testfiles.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

using Clock = std::chrono::steady_clock;

int msleft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

void appendutf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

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

int colourof(const VTermColor& colour) {
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -1;
}

}  // namespace

TermHarness::TermHarness() {
  vt = vterm_new(ROWS, COLUMNS);
  vterm_set_utf8(vt, 1);
  vscreen = vterm_obtain_screen(vt);
  // libvterm crashes on input fed before a reset.
  vterm_screen_reset(vscreen, 1);
}

TermHarness::~TermHarness() {
  if (child > 0 && status < 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  if (master >= 0) ::close(master);
  vterm_free(vt);
}

bool TermHarness::start(const std::vector<std::string>& argv,
                        const std::vector<std::string>& env, const std::string& cwd) {
  if (argv.empty() || child > 0) return false;
  winsize size{};
  size.ws_row = ROWS;
  size.ws_col = COLUMNS;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return false;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    for (const std::string& entry : env) putenv(strdup(entry.c_str()));
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  child = pid;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return true;
}

void TermHarness::feed(const char* bytes, size_t length) {
  written.append(bytes, length);
  vterm_input_write(vt, bytes, length);
  // Answers the emulator owes the program (a cursor position report).
  char reply[256];
  size_t n;
  while ((n = vterm_output_read(vt, reply, sizeof reply)) > 0)
    if (master >= 0) writeall(master, std::string_view(reply, n));
}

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
  waituntil(2000, [&] {
    termios mode;
    return status >= 0 || ended || !ttymode(mode) || !(mode.c_lflag & ICANON);
  });
  writeall(master, bytes);
}

void TermHarness::click(int row, int column) {
  std::string at = std::to_string(column) + ";" + std::to_string(row);
  type("\x1b[<0;" + at + "M");
  type("\x1b[<0;" + at + "m");
}

void TermHarness::drag(int row1, int column1, int row2, int column2) {
  std::string from = std::to_string(column1) + ";" + std::to_string(row1);
  std::string to = std::to_string(column2) + ";" + std::to_string(row2);
  type("\x1b[<0;" + from + "M");
  type("\x1b[<32;" + to + "M");
  type("\x1b[<0;" + to + "m");
}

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
  auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (!pump(ms)) return true;
    if (msleft(deadline) == 0) return false;
  }
}

char32_t TermHarness::cell(int r, int column) {
  VTermScreenCell c{};
  VTermPos pos{r - 1, column - 1};
  if (r < 1 || r > ROWS || column < 1 || column > COLUMNS) return U' ';
  vterm_screen_get_cell(vscreen, pos, &c);
  return c.chars[0] == 0 ? U' ' : char32_t(c.chars[0]);
}

std::string TermHarness::row(int r) {
  std::string text;
  for (int column = 1; column <= COLUMNS; ++column) {
    char32_t c = cell(r, column);
    if (c == 0xFFFFFFFF) continue;  // the right half of a wide character
    appendutf8(text, c);
  }
  return text;
}

std::string TermHarness::screen() {
  std::string text;
  for (int r = 1; r <= ROWS; ++r) text += row(r) + "\n";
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

const std::string& TermHarness::output() {
  while (pump(0)) {
  }
  return written;
}

bool TermHarness::reap(int options) {
  if (status >= 0) return true;
  if (child <= 0) return false;
  int raw;
  pid_t got = ::waitpid(child, &raw, options);
  if (got != child) return false;
  status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
  return true;
}

int TermHarness::waitexit(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  // Keep reading: a program blocked on a full terminal never ends.
  while (!reap(WNOHANG)) {
    int left = msleft(deadline);
    if (left == 0) return -1;
    if (master < 0 || ended) {
      ::poll(nullptr, 0, left > 10 ? 10 : left);
    } else {
      pump(left > 10 ? 10 : left);
    }
  }
  while (pump(0)) {
  }
  return status;
}

void TermHarness::hangup() {
  if (master < 0) return;
  while (pump(0)) {
  }
  ::close(master);
  master = -1;
}

void TermHarness::signal(int sig) {
  if (child > 0 && status < 0) ::kill(child, sig);
}

pid_t TermHarness::pid() const { return child; }

long TermHarness::cputicks() const {
  const std::string stat = testfiles::readfile("/proc/" + std::to_string(child) + "/stat");
  // The command name in parentheses may hold blanks: count fields after it.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

bool TermHarness::ttymode(struct termios& mode) {
  return master >= 0 && tcgetattr(master, &mode) == 0;
}
