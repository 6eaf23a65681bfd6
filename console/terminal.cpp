// Raw mode on the controlling terminal, its restore on every way out, the
// wait for input bytes, and the waits for output to be taken.
//
// Signal handlers touch only tcsetattr and write. SIGHUP and SIGTERM (and
// SIGINT and SIGQUIT, which raw mode stops the keyboard from raising) are
// only noted, through a pipe that wakes whatever wait the program is in;
// the wait ends the program there, outside the handler, where the hang-up
// hook may save. Every wait of the program polls that pipe beside what it
// waits for, and every descriptor it writes to may block only inside such
// a wait: the terminal is written through descriptors of our own that are
// non-blocking. SIGWINCH, SIGTSTP and SIGCONT are noted the same way: the
// key wait draws the screen again, or gives the terminal back, stops and
// takes it again.
#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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
// The cursor's shape: a steady block, and the terminal's own shape again.
// The Linux console knows no DECSCUSR and has a sequence of its own.
constexpr std::string_view BLOCKCURSOR = "\x1b[2 q";
constexpr std::string_view OWNCURSOR = "\x1b[0 q";
constexpr std::string_view LINUXBLOCKCURSOR = "\x1b[?6c";
constexpr std::string_view LINUXOWNCURSOR = "\x1b[?0c";
// Scrolling within the screen model's rows, and on the whole screen again
// with the cursor kept where it is (setting a region homes it).
static_assert(MODELROWS == 25);
constexpr std::string_view MODELREGION = "\x1b[1;25r";
constexpr std::string_view WHOLEREGION = "\x1b" "7\x1b[r\x1b" "8";

// On the way out a terminal that takes nothing for this long gets no more:
// the hang-up copy must not wait for a terminal that does not read.
constexpr int ENDWAITMS = 500;
// A child is looked at this often while the program waits for it, where
// the kernel cannot tell its end.
constexpr int CHILDPOLLMS = 50;

int keyfd = -1;
int ttyfd = -1;  // /dev/tty while it is ours (non-blocking); -1 with setkeyinput
bool begun = false;
bool outputwasterminal = false;
bool leaving = false;  // on the way out: waits are short and end nothing
bool toosmall = false;  // made smaller than 80 x 24: only a line asking for more shows
termios savedmode;
volatile sig_atomic_t rawmode = 0;  // savedmode must be put back
volatile sig_atomic_t regionset = 0;  // MODELREGION must be taken back
volatile sig_atomic_t cursorshaped = 0;  // the cursor's shape must be given back
bool cursorblock = false;  // the shape while the terminal is ours
bool linuxconsole = false;
volatile sig_atomic_t notedsignal = 0;  // SIGHUP, SIGTERM, SIGINT, SIGQUIT
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stoprequested = 0;
volatile sig_atomic_t continued = 0;
int wakepipe[2] = {-1, -1};
HangupHook hanguphook = nullptr;

const int fatalsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int endsignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
const int screensignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// The mode goes back at once, not after the output drained (a terminal
// that does not read or hung up may never take it): raw mode leaves the
// output flags as they were, so the bytes written before come out the same.
void restoreflags() { tcsetattr(ttyfd, TCSANOW, &savedmode); }

// The bytes that give the terminal back: before the colour reset, the
// scrolling region, as restoring the cursor restores its colours too.
std::string_view owncursor() { return linuxconsole ? LINUXOWNCURSOR : OWNCURSOR; }

std::string resetbytes() {
  std::string bytes;
  if (regionset) bytes = WHOLEREGION;
  bytes += RESETSEQUENCE;
  if (cursorshaped) bytes += owncursor();
  return bytes;
}

// Async-signal-safe, for a fatal signal: what the terminal takes now.
void restoremodenow() {
  if (!rawmode) return;
  rawmode = 0;
  // A failed write: too late to do anything about it.
  if (regionset) writeall(ttyfd, WHOLEREGION);
  regionset = 0;
  writeall(ttyfd, RESETSEQUENCE);
  if (cursorshaped) writeall(ttyfd, owncursor());
  restoreflags();
}

bool putall(int fd, std::string_view bytes);

// The terminal given back outside a handler: the mode first, then the
// reset, which waits, as any write to the terminal does, for a terminal
// that is slow to take it.
void restoremode() {
  if (!rawmode) return;
  restoreflags();
  rawmode = 0;
  const std::string bytes = resetbytes();
  regionset = 0;
  putall(ttyfd, bytes);
}

void onfatalsignal(int sig) {
  int saved = errno;
  restoremodenow();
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

// Smaller than the screens need; a size of 0 is not reported.
bool belowscreensize(const winsize& size) {
  return size.ws_col != 0 && size.ws_row != 0 && (size.ws_col < 80 || size.ws_row < 24);
}

// The screens need 80 x 24; a terminal that reports less ends the program
// before anything is read or written. A size of 0 is not reported.
void checksize(int fd) {
  static bool checked = false;
  if (checked || fd < 0) return;
  checked = true;
  const winsize size = terminalsize(fd);
  if (!belowscreensize(size)) return;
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
  // At once, as restoreflags: the output flags stay as they are.
  if (tcsetattr(ttyfd, TCSANOW, &raw) == 0) rawmode = 1;
}

// The way out after a hang-up, a termination signal, or input or output
// that was lost. Never waits long: the terminal may not read at all.
[[noreturn]] void endprogram(bool terminalgone) {
  leaving = true;
  // What a terminal did not take is dropped, and nothing more is written to
  // it, so that the hook's messages cannot block or fail halfway.
  conoutputend();
  if (!terminalgone && !outputwasterminal) conflush();
  restoremode();
  if (hanguphook) {
    HangupHook hook = hanguphook;
    hanguphook = nullptr;
    hook();
  }
  std::exit(1);
}

// A SIGHUP or SIGTERM noted ends the program here.
void endifnoted() {
  if (notedsignal && !leaving) endprogram(notedsignal == SIGHUP);
}

// Empties the wake pipe: what woke a wait is in the noted flags.
void drainwake() {
  char bytes[64];
  while (wakepipe[0] >= 0 && ::read(wakepipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Losing the terminal or standard output is a hang-up once the program
// works with the terminal; before that (a command of the command line) the
// failure is the caller's to tell.
bool hangsupwhenlost() { return begun || hanguphook != nullptr; }

using Clock = std::chrono::steady_clock;

// Waits until fd takes bytes: true then (or when it has failed: the write
// says how). The wait is a safe point; on the way out it gives up after
// ENDWAITMS without the terminal taking anything (false, EAGAIN).
bool waitwritable(int fd) {
  const Clock::time_point giveup = Clock::now() + std::chrono::milliseconds(ENDWAITMS);
  for (;;) {
    endifnoted();
    int timeout = -1;
    if (leaving) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveup - Clock::now()).count();
      if (left <= 0) {
        errno = EAGAIN;
        return false;
      }
      timeout = int(left);
    }
    pollfd waits[2] = {{fd, POLLOUT, 0}, {wakepipe[0], POLLIN, 0}};
    const int ready = poll(waits, wakepipe[0] >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (waits[1].revents) drainwake();
    if (waits[0].revents) return true;
  }
}

// Writes all of bytes to fd, waiting while it takes none: a non-blocking
// descriptor never holds the program outside waitwritable. A blocking one
// (standard output when no other description of its terminal opened) is
// cut short by a signal, which is seen after the write. False with errno
// when a write failed.
bool putall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    endifnoted();
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(std::size_t(put));
      continue;
    }
    if (put == 0) errno = EIO;
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN && waitwritable(fd)) continue;
    return false;
  }
  return true;
}

// Standard output's terminal opened anew: the same terminal, a description
// of our own (with O_NONBLOCK, which belongs to the description and so does
// not reach the shell). -1 when that cannot be done.
int openterminaloutput() {
  char name[256];
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return -1;
  const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat ours, theirs;
  if (fd >= 0 && fstat(fd, &ours) == 0 && fstat(STDOUT_FILENO, &theirs) == 0 && ours.st_rdev == theirs.st_rdev)
    return fd;
  if (fd >= 0) close(fd);
  return -1;
}

void taketerminal() {
  if (ttyfd < 0) return;
  makeraw();
  putall(ttyfd, MOUSEON);
  if (cursorblock) putall(ttyfd, linuxconsole ? LINUXBLOCKCURSOR : BLOCKCURSOR);
}

// SIGTSTP from outside: the terminal goes back to the shell as it was
// (cooked, mouse off, colours reset) before the program stops; once it is
// continued the program takes it again and draws its screen.
void stopnow() {
  conflush();
  restoremode();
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
    putall(ttyfd, MODELREGION);
  else if (regionset)
    putall(ttyfd, WHOLEREGION);
  regionset = tall;
}

// The one line a terminal too small for the screens shows, in the normal
// colours, the cursor hidden; not part of the screen model.
void drawtoosmall(const winsize& size) {
  const std::string line = "Make the terminal at least 80x24 (now " + std::to_string(size.ws_col) + "x" +
                           std::to_string(size.ws_row) + ")";
  overlaywrite("\x1b[?25l\x1b[32;40m\x1b[2J\x1b[H" + line);
}

// The screen from the model, and the help page over it while it shows;
// on a terminal made too small, the line that asks for a larger one
// instead of the screen. The scrolling region first: setting it moves the
// cursor, the model's paint puts it back.
void drawagain() {
  fitscrolling();
  const winsize size = terminalsize(ttyfd >= 0 ? ttyfd : STDOUT_FILENO);
  toosmall = ttyfd >= 0 && outputwasterminal && belowscreensize(size);
  if (!toosmall) redrawscreen(size.ws_row);
  if (helpshown())
    drawhelp(size.ws_row, size.ws_col);
  else if (toosmall)
    drawtoosmall(size);
}

// What the signal handlers noted, done outside them.
void handlenoted() {
  drainwake();
  endifnoted();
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

bool needterminal() {
  if (keyfd >= 0) return true;  // prepared keys, or the terminal already taken and measured
  if (isatty(STDOUT_FILENO) == 1) {
    checksize(STDOUT_FILENO);
    return true;
  }
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  checksize(fd);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void blockcursor(bool on) {
  if (on == cursorblock) return;
  const char* term = std::getenv("TERM");
  linuxconsole = term != nullptr && std::string_view(term).starts_with("linux");
  cursorblock = on;
  cursorshaped = 1;
  if (on)
    conwrite(linuxconsole ? LINUXBLOCKCURSOR : BLOCKCURSOR);
  else
    conwrite(owncursor());
}

int terminalrows() { return terminalsize(ttyfd >= 0 ? ttyfd : STDOUT_FILENO).ws_row; }

int terminalcolumns() { return terminalsize(ttyfd >= 0 ? ttyfd : STDOUT_FILENO).ws_col; }

bool terminaltoosmall() { return toosmall; }

void drawscreenagain() { drawagain(); }

void screenneeded() {
  if (isatty(STDOUT_FILENO) == 1) checksize(STDOUT_FILENO);
}

void terminalrestore() {
  if (rawmode) {
    // On the way out: a signal now ends nothing, and a terminal that does
    // not read holds the end only for a moment.
    leaving = true;
    conflush();  // the screen's last bytes before the mode changes
    restoremode();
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
  // Non-blocking: the description is ours alone, and every read and write
  // of it waits in poll, where signals are seen.
  ttyfd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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
  // What the program wrote is out before it waits: standard output that is
  // no terminal is buffered, and its reader should see the prompt too; a
  // reader that has gone is a hang-up here.
  conflush();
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

int terminaloutput() {
  static const int fd = [] {
    if (isatty(STDOUT_FILENO) != 1) return -1;
    const int own = openterminaloutput();
    return own >= 0 ? own : STDOUT_FILENO;
  }();
  return fd;
}

bool terminalwrite(std::string_view bytes) {
  if (putall(terminaloutput(), bytes)) return true;
  const int error = errno;
  outputfailed(error);
  errno = error;
  return false;
}

void outputfailed(int error) {
  if ((error == EIO || error == EPIPE) && hangsupwhenlost() && !leaving) endprogram(true);
}

void ignorewritesignals() {
  struct sigaction ignore {};
  sigemptyset(&ignore.sa_mask);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void childsignals(posix_spawnattr_t* attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  short flags = 0;
  posix_spawnattr_getflags(attributes, &flags);
  posix_spawnattr_setflags(attributes, short(flags | POSIX_SPAWN_SETSIGDEF));
}

bool writewaiting(int fd, std::string_view bytes) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  return putall(fd, bytes);
}

int waitchild(pid_t child, int& status) {
  // Polls readable when the child has ended; a kernel without pidfd_open
  // (before Linux 5.3) has the child looked at every CHILDPOLLMS instead.
  struct ChildDescriptor {
    int fd;
    ~ChildDescriptor() {
      if (fd >= 0) close(fd);
    }
  } ended{int(syscall(SYS_pidfd_open, child, 0))};
  for (;;) {
    const pid_t got = waitpid(child, &status, WNOHANG);
    if (got == child) return 0;
    if (got < 0 && errno != EINTR) return -1;
    endifnoted();
    pollfd waits[2] = {{wakepipe[0], POLLIN, 0}, {ended.fd, POLLIN, 0}};  // a negative fd is left out
    if (poll(waits, 2, ended.fd >= 0 ? -1 : CHILDPOLLMS) > 0 && waits[0].revents) drainwake();
  }
}
