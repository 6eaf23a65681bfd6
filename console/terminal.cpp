// Raw mode on the controlling terminal, its restore on every way out, and
// the wait for input bytes.
//
// Signal handlers touch only tcsetattr and write. SIGHUP and SIGTERM (and
// SIGINT and SIGQUIT, which raw mode stops the keyboard from raising) are
// only noted, through a pipe that wakes the key wait; the wait ends the
// program there, outside the handler, where the hang-up hook may save.
#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/retry.h"
#include "console/output.h"
#include "console/terminalio.h"

namespace {

// Mouse reporting off (SGR form, drag, press and release), cursor visible.
constexpr char RESETSEQUENCE[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h";
constexpr char MOUSEON[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";

int keyfd = -1;
int ttyfd = -1;  // /dev/tty while it is ours; -1 with setkeyinput
bool begun = false;
bool outputwasterminal = false;
termios savedmode;
volatile sig_atomic_t rawmode = 0;  // savedmode must be put back
volatile sig_atomic_t notedsignal = 0;
int wakepipe[2] = {-1, -1};
HangupHook hanguphook = nullptr;

const int fatalsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int endsignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

void writeall(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = retryeintr([&] { return ::write(fd, bytes, length); });
    if (n <= 0) return;  // too late to do anything about it
    bytes += n;
    length -= size_t(n);
  }
}

// Async-signal-safe. With writing false nothing goes to the terminal (it
// has hung up); only its mode is put back.
void restoremode(bool writing) {
  if (!rawmode) return;
  rawmode = 0;
  if (writing) writeall(ttyfd, RESETSEQUENCE, sizeof RESETSEQUENCE - 1);
  tcsetattr(ttyfd, writing ? TCSADRAIN : TCSANOW, &savedmode);
}

void onfatalsignal(int sig) {
  int saved = errno;
  restoremode(true);
  errno = saved;
  raise(sig);  // the default action, reset by SA_RESETHAND
}

void onendsignal(int sig) {
  int saved = errno;
  if (!notedsignal) notedsignal = sig;
  if (wakepipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakepipe[1], &byte, 1);
  }
  errno = saved;
}

void installhandlers() {
  if (pipe2(wakepipe, O_CLOEXEC | O_NONBLOCK) != 0) wakepipe[0] = wakepipe[1] = -1;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onfatalsignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : fatalsignals) sigaction(sig, &action, nullptr);
  // No SA_RESTART: the key wait's poll must wake up.
  action.sa_handler = onendsignal;
  action.sa_flags = 0;
  for (int sig : endsignals) sigaction(sig, &action, nullptr);
  std::atexit(terminalrestore);
}

[[noreturn]] void nokeys() {
  std::fprintf(stderr, "%s: no terminal to read keys from\n", program_invocation_short_name);
  std::exit(1);
}

void makeraw() {
  termios raw = savedmode;
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);  // Ctrl-S/Q and Enter reach us as they are
  raw.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG | IEXTEN);  // no echo, line editing or signal keys
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;  // OPOST stays: a line feed written starts the next line at column 1
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(ttyfd, TCSADRAIN, &raw) == 0) rawmode = 1;
}

// The way out after a hang-up, a termination signal, or input that ended.
[[noreturn]] void endprogram(bool terminalgone) {
  if (!terminalgone) conflush();
  restoremode(!terminalgone);
  if (outputwasterminal) {
    // Output to a terminal that went away or that we leave is cut off, so
    // the hook's messages cannot block or fail halfway.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      std::fflush(stdout);
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  if (hanguphook) {
    HangupHook hook = hanguphook;
    hanguphook = nullptr;
    hook();
  }
  std::exit(1);
}

}  // namespace

void terminalrestore() {
  if (rawmode) {
    std::fflush(stdout);  // the screen's last bytes before the mode changes
    restoremode(true);
  }
}

void sethanguphook(HangupHook hook) { hanguphook = hook; }

void setkeyinput(int fd) { keyfd = fd; }

bool terminalbegin() {
  if (begun) return ttyfd >= 0;
  begun = true;
  outputwasterminal = isatty(STDOUT_FILENO) == 1;
  installhandlers();
  if (keyfd >= 0) return false;
  ttyfd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyfd < 0 || tcgetattr(ttyfd, &savedmode) != 0) nokeys();
  keyfd = ttyfd;
  makeraw();
  conflush();  // the screen first, then the mode switch
  writeall(ttyfd, MOUSEON, sizeof MOUSEON - 1);
  return true;
}

size_t terminalread(char* buffer, size_t size, int timeoutms) {
  terminalbegin();
  for (;;) {
    if (notedsignal) endprogram(notedsignal == SIGHUP);
    pollfd waits[2] = {{keyfd, POLLIN, 0}, {wakepipe[0], POLLIN, 0}};
    int ready = poll(waits, wakepipe[0] >= 0 ? 2 : 1, timeoutms);
    // A signal cuts the wait short (EINTR): round the loop, not retryeintr,
    // so that a signal noted meanwhile ends the program first.
    if (ready < 0) {
      if (errno == EINTR) continue;
      endprogram(true);
    }
    if (ready == 0) return 0;
    if (waits[1].revents) continue;  // a signal was noted
    if (waits[0].revents & POLLIN) {
      ssize_t n = read(keyfd, buffer, size);
      if (n > 0) return size_t(n);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    }
    // End of input: the terminal hung up without a signal, or the prepared
    // keys of setkeyinput are used up.
    if (ttyfd < 0) nokeys();
    endprogram(true);
  }
}
