// A program under a pseudo-terminal of 25 rows and 80 columns (or another
// size), with a terminal emulator that keeps the screen as a user would see
// it.
//
// start runs the program; type sends bytes as keys; click and drag send
// SGR mouse reports; row, cell, fg, bg and cursor read the emulated screen;
// the wait calls read the program's output until the screen shows what is
// asked for or the time limit passes. Rows and columns count from 1.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

class TermHarness {
 public:
  // How long a wait for what must come waits at most. A wait returns as
  // soon as its condition holds, so the limit costs nothing when the
  // program works; it is generous because under the sanitizers on a busy
  // machine of two cores a program may take many times its usual time.
  static constexpr int WAITMS = 20000;

  TermHarness() : TermHarness(25, 80) {}
  TermHarness(int rows, int columns);
  ~TermHarness();
  TermHarness(const TermHarness&) = delete;
  TermHarness& operator=(const TermHarness&) = delete;

  // argv[0] is looked up on PATH. env entries are "NAME=value" and are
  // added to (or replace in) the inherited environment; TERM is
  // xterm-256color unless env sets it. An empty cwd keeps the directory.
  bool start(const std::vector<std::string>& argv,
             const std::vector<std::string>& env = {}, const std::string& cwd = "");
  // start as a shell with job control starts a foreground job: in a process
  // group of its own under a parent that waits for it, so that SIGTSTP
  // stops it (the kernel ignores it in a group without such a parent).
  // signal and pid then mean the job, the exit code is the job's.
  bool startjob(const std::vector<std::string>& argv,
                const std::vector<std::string>& env = {}, const std::string& cwd = "");

  // Waits (up to WAITMS) until the program has its terminal in raw mode,
  // so that no byte is echoed or edited by the line discipline.
  void type(std::string_view bytes);
  // A left-button press and release at the cell.
  void click(int row, int column);
  // Press at the first cell, drag to the second, release there.
  void drag(int row1, int column1, int row2, int column2);

  // Each returns true as soon as the condition holds, false at the limit.
  bool waitfor(std::string_view text, int ms = WAITMS);   // anywhere on screen
  bool waitrow(int row, std::string_view text, int ms = WAITMS);  // within row
  bool waitcursor(int row, int column, int ms = WAITMS);
  // True once the program has read every byte typed and then slept for ms
  // milliseconds, writing nothing; false if it keeps reading, working or
  // writing for WAITMS. A program that is slow to answer a key is not
  // taken for one that has answered.
  bool waitquiet(int ms = 200);
  // Until the program has read every byte typed, and no longer: the next
  // bytes typed come in a read of their own.
  bool waitread(int ms = WAITMS);
  // Until the program's output holds bytes at or after offset from.
  bool waitoutput(std::string_view bytes, size_t from = 0, int ms = WAITMS);

  // The terminal takes a new size: the program gets SIGWINCH; the
  // emulator's screen keeps what fits.
  void resize(int rows, int columns);
  // The emulator forgets what its screen showed (erased, cursor home), as a
  // terminal that lost it; only the program can draw it again.
  void forget();

  std::string row(int row);  // 80 cells as UTF-8, erased = blank
  std::string screen();      // the 25 rows, each ended by "\n"
  char32_t cell(int row, int column);  // erased = U+0020
  int fg(int row, int column);  // indexed colour, -1 default
  int bg(int row, int column);
  std::pair<int, int> cursor();
  const std::string& output();  // every byte the program wrote so far
  int bells();                  // the bells in it

  // True once the program sleeps with bytes typed that it has not read,
  // its output left unread meanwhile: a program held by a terminal that
  // does not read. False if it keeps reading or working for ms.
  bool waitblocked(int ms = WAITMS);

  // The exit code, 128 + signal when killed, -1 at the limit. With reading
  // false the output is left unread, as by a terminal that does not read:
  // the program must end without the terminal taking anything more.
  int waitexit(int ms = WAITMS, bool reading = true);
  void hangup();  // closes the master side: the program's terminal goes away
  void signal(int sig);
  pid_t pid() const;
  // Clock ticks of processor time (user and system) the program has used.
  long cputicks() const;

  // The terminal's current mode (the pseudo-terminal's termios), for tests
  // that check the program restored it. False once the master is closed.
  bool ttymode(struct termios& mode);

 private:
  bool launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& cwd, bool asjob);
  bool pump(int ms);  // reads output for at most ms; true if any arrived
  void feed(const char* bytes, size_t length);
  bool reap(int options);
  size_t unread();  // bytes typed that the program has not read yet
  // The program's voluntary and involuntary context switches, or -1 once
  // it is gone; the same count before and after a while means it has not
  // run in it.
  long switches() const;
  bool running() const;  // runnable or in an uninterruptible wait
  template <typename Condition>
  bool waituntil(int ms, Condition holds);

  int master = -1;
  std::string slavename;  // the program's side, opened only to count what it has not read
  pid_t child = -1;
  pid_t program = -1;  // child, or the job under it
  int status = -1;  // the decoded exit code once reaped
  bool ended = false;  // the master gave end of file
  std::string written;
  VTerm* vt = nullptr;
  VTermScreen* vscreen = nullptr;
  int rows;
  int columns;
};
