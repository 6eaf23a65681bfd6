// Raw mode on the controlling terminal, its restore on every way out, and
// the wait for input bytes.
//
// Signal handlers touch only tcsetattr and write. SIGHUP and SIGTERM (and
// SIGINT and SIGQUIT, which raw mode stops the keyboard from raising) are
// only noted, through a pipe that wakes the key wait; the wait ends the
// program there, outside the handler, where the hang-up hook may save.
// SIGWINCH, SIGTSTP and SIGCONT are noted the same way: the key wait draws
// the screen again, or gives the terminal back, stops and takes it again.
#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/writeall.h"
#include "console/help.h"
#include "console/output.h"
#include "console/overlay.h"
#include "console/screenmodel.h"
#include "console/terminalio.h"

namespace {

// Colours reset, mouse reporting off (SGR form, drag, press and release),
// cursor visible: the shell gets its terminal back as it was.
constexpr std::string_view RESETSEQUENCE = "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h";
constexpr std::string_view MOUSEON = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
// Scrolling within the screen model's rows, and on the whole screen again
// with the cursor kept where it is (setting a region homes it).
static_assert(MODELROWS == 25);
constexpr std::string_view MODELREGION = "\x1b[1;25r";
constexpr std::string_view WHOLEREGION = "\x1b" "7\x1b[r\x1b" "8";

int keyfd = -1;
int ttyfd = -1;  // /dev/tty while it is ours; -1 with setkeyinput
bool begun = false;
bool outputwasterminal = false;
termios savedmode;
volatile sig_atomic_t rawmode = 0;  // savedmode must be put back
volatile sig_atomic_t regionset = 0;  // MODELREGION must be taken back
volatile sig_atomic_t notedsignal = 0;  // SIGHUP, SIGTERM, SIGINT, SIGQUIT
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stoprequested = 0;
volatile sig_atomic_t continued = 0;
int wakepipe[2] = {-1, -1};
HangupHook hanguphook = nullptr;

const int fatalsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int endsignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
const int screensignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// Async-signal-safe. With waiting false the mode is put back at once, not
// after the output drained (a terminal that hung up may never take it).
void restoremode(bool waiting) {
  if (!rawmode) return;
  rawmode = 0;
  // Before the colour reset: restoring the cursor restores its colours too.
  // A failed write: too late to do anything about it.
  if (regionset) writeall(ttyfd, WHOLEREGION);
  regionset = 0;
  writeall(ttyfd, RESETSEQUENCE);
  tcsetattr(ttyfd, waiting ? TCSADRAIN : TCSANOW, &savedmode);
}

void onfatalsignal(int sig) {
  int saved = errno;
  restoremode(true);
  errno = saved;
  raise(sig);  // the default action, reset by SA_RESETHAND
}

void wake() {
  if (wakepipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakepipe[1], &byte, 1);
  }
}

void onendsignal(int sig) {
  int saved = errno;
  if (!notedsignal) notedsignal = sig;
  wake();
  errno = saved;
}

void onscreensignal(int sig) {
  int saved = errno;
  if (sig == SIGWINCH) resized = 1;
  if (sig == SIGTSTP) stoprequested = 1;
  if (sig == SIGCONT) continued = 1;
  wake();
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
  action.sa_handler = onscreensignal;
  for (int sig : screensignals) sigaction(sig, &action, nullptr);
  std::atexit(terminalrestore);
}

// The size of the terminal at fd; rows and columns 0 when it does not say.
winsize terminalsize(int fd) {
  winsize size{};
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0) return winsize{};
  return size;
}

// The screens need 80 x 24; a terminal that reports less ends the program
// before anything is read or written. A size of 0 is not reported.
void checksize(int fd) {
  static bool checked = false;
  if (checked || fd < 0) return;
  checked = true;
  const winsize size = terminalsize(fd);
  if (size.ws_col == 0 || size.ws_row == 0) return;
  if (size.ws_col >= 80 && size.ws_row >= 24) return;
  std::fprintf(stderr,
               "%s needs a terminal of at least 80 columns and 24 rows; this one has %d columns and %d rows.\n",
               program_invocation_short_name, int(size.ws_col), int(size.ws_row));
  std::exit(1);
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
  // A terminal that hung up may still take the reset: try it, without
  // waiting on a terminal that takes nothing.
  if (terminalgone && ttyfd >= 0) fcntl(ttyfd, F_SETFL, fcntl(ttyfd, F_GETFL) | O_NONBLOCK);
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

void taketerminal() {
  if (ttyfd < 0) return;
  makeraw();
  writeall(ttyfd, MOUSEON);
}

// SIGTSTP from outside: the terminal goes back to the shell as it was
// (cooked, mouse off, colours reset) before the program stops; once it is
// continued the program takes it again and draws its screen.
void stopnow() {
  conflush();
  restoremode(true);
  struct sigaction standard {}, ours {};
  sigemptyset(&standard.sa_mask);
  standard.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &standard, &ours);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  continued = 1;
}

// A terminal taller than the screen model scrolls within the model's rows,
// so that long output scrolls on the terminal exactly as in the model and
// the rows below stay blank. Only where the model shows on that terminal.
bool tallerthanmodel() { return ttyfd >= 0 && outputwasterminal && terminalrows() > MODELROWS; }

void fitscrolling() {
  if (ttyfd >= 0 && outputwasterminal) screenmodelfitrows(terminalrows());
  const bool tall = tallerthanmodel();
  if (tall)
    writeall(ttyfd, MODELREGION);
  else if (regionset)
    writeall(ttyfd, WHOLEREGION);
  regionset = tall;
}

// The screen from the model, and the help page over it while it shows.
// The scrolling region first: setting it moves the cursor, the model's
// paint puts it back.
void drawagain() {
  fitscrolling();
  redrawscreen(terminalrows());
  if (helpshown()) drawhelp();
}

// What the signal handlers noted, done outside them.
void handlenoted() {
  char bytes[64];
  while (wakepipe[0] >= 0 && ::read(wakepipe[0], bytes, sizeof bytes) > 0) {
  }
  if (notedsignal) endprogram(notedsignal == SIGHUP);
  if (stoprequested) {
    stoprequested = 0;
    stopnow();
  }
  if (continued) {
    continued = 0;
    resized = 0;
    taketerminal();
    drawagain();
  }
  if (resized) {
    resized = 0;
    drawagain();
  }
}

}  // namespace

void needterminal() {
  if (keyfd >= 0) return;  // prepared keys, or the terminal already taken and measured
  if (isatty(STDOUT_FILENO) == 1) {
    checksize(STDOUT_FILENO);
    return;
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  checksize(fd);
  if (fd >= 0) close(fd);
}

int terminalrows() { return terminalsize(ttyfd >= 0 ? ttyfd : STDOUT_FILENO).ws_row; }

void screenneeded() {
  if (isatty(STDOUT_FILENO) == 1) checksize(STDOUT_FILENO);
}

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
  checksize(ttyfd);
  keyfd = ttyfd;
  conflush();  // the screen first, then the mode switch
  taketerminal();
  // On a taller terminal what was written before (a report from the
  // shell's last row) is where the model does not have it: the terminal
  // is given the model's screen, within its scrolling region.
  if (tallerthanmodel())
    drawagain();
  else
    fitscrolling();
  return true;
}

size_t terminalread(char* buffer, size_t size, int timeoutms) {
  terminalbegin();
  for (;;) {
    handlenoted();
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
