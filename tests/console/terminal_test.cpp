// The terminal mode, keys and mouse as a user's terminal sees them, on the
// key-echo program under the harness.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "tests/harness/termharness.h"
#include "tests/support/testfiles.h"

namespace {

constexpr const char* MOUSEON = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* MOUSEOFF = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

using testfiles::readfile;

class KeyEcho : public ::testing::Test {
 protected:
  void SetUp() override {
    hookfile = ::testing::TempDir() + "keyecho-hook-" + std::to_string(getpid());
    std::remove(hookfile.c_str());
    ASSERT_TRUE(term.start({KEYECHO, hookfile}));
    ASSERT_TRUE(term.waitfor("keyecho ready"));
  }
  void TearDown() override { std::remove(hookfile.c_str()); }

  // Sends bytes and waits until the program shows their key code.
  void expectkey(std::string_view bytes, unsigned code) {
    term.type(bytes);
    expectshown(code);
  }
  void expectshown(unsigned code) {
    ++count;
    std::string shown = "key " + std::to_string(code) + " #" + std::to_string(count);
    EXPECT_TRUE(term.waitrow(2, shown)) << "expected " << shown << ", row 2 shows: " << term.row(2);
  }

  // The mode a program must leave behind: what the pseudo-terminal had
  // before it went raw, and mouse reporting switched off last.
  void expectrestored() {
    termios mode;
    ASSERT_TRUE(term.ttymode(mode));
    EXPECT_TRUE(mode.c_lflag & ECHO);
    EXPECT_TRUE(mode.c_lflag & ICANON);
    EXPECT_TRUE(mode.c_lflag & ISIG);
    EXPECT_TRUE(mode.c_iflag & ICRNL);
    const std::string& out = term.output();
    size_t on = out.rfind(MOUSEON);
    size_t off = out.rfind(MOUSEOFF);
    ASSERT_NE(on, std::string::npos);
    ASSERT_NE(off, std::string::npos);
    EXPECT_GT(off, on);
    EXPECT_EQ(out.find("\x1b[?25h", off), off + std::string(MOUSEOFF).size()) << "cursor shown again";
  }

  TermHarness term;
  std::string hookfile;
  int count = 0;
};

TEST_F(KeyEcho, CursorAndEditingKeysInXtermAndConsoleForms) {
  struct {
    const char* bytes;
    unsigned code;
  } cases[] = {
      {"\x1b[A", 0x4800},  {"\x1b[B", 0x5000},  {"\x1b[D", 0x4B00},  {"\x1b[C", 0x4D00},
      {"\x1bOA", 0x4800},  {"\x1bOB", 0x5000},  {"\x1bOD", 0x4B00},  {"\x1bOC", 0x4D00},
      {"\x1b[3~", 0x5300}, {"\x1b[1~", 0x4700}, {"\x1b[4~", 0x4F00}, {"\x1b[[A", 0x3B00},
      {"\x1b[H", 0x4700},  {"\x1bOF", 0x4F00},  {"\x1b[6~", 0x5100}, {"\x1b[24~", 0x8600},
  };
  for (auto& c : cases) expectkey(c.bytes, c.code);
}

TEST_F(KeyEcho, ControlKeysAndCharactersArriveAsThemselves) {
  expectkey("\x13", 19);  // Ctrl-S: flow control is off
  expectkey("\x11", 17);  // Ctrl-Q
  expectkey("\x03", 3);   // Ctrl-C raises no signal
  expectkey("\x1a", 26);  // nor does Ctrl-Z
  expectkey("\r", 13);    // Enter is not turned into a line feed
  expectkey("\x7f", 127);
  expectkey("\x08", 8);
  expectkey("\xc3\xa9", 130);      // é
  expectkey("\xe2\x95\x94", 201);  // ╔
}

TEST_F(KeyEcho, LoneEscIsTheEscKey) {
  expectkey("\x1b", 27);
  expectkey("a", 97);
}

TEST_F(KeyEcho, ClickReturnsTheCharacterInTheCell) {
  EXPECT_NE(term.output().find(MOUSEON), std::string::npos);
  struct {
    int row, column;
    unsigned code;
  } cases[] = {{5, 4, '3'}, {5, 12, 'L'}, {6, 1, 201}, {6, 2, 205}, {5, 11, 32}, {12, 40, 32}, {8, 1, 'c'}, {8, 2, 'd'}};
  for (auto& c : cases) {
    term.click(c.row, c.column);
    expectshown(c.code);
  }
  // A click is the same as typing: the cursor is not moved to the cell.
  EXPECT_EQ(term.output().find("\x1b[12;40H"), std::string::npos);
}

TEST_F(KeyEcho, DragReturnsTheReleaseCell) {
  term.drag(5, 1, 5, 12);
  expectshown('L');
  term.drag(5, 12, 5, 1);
  expectshown('0');
}

TEST_F(KeyEcho, WheelAndMotionWithoutButtonAreNoKeys) {
  term.type("\x1b[<64;3;5M\x1b[<65;3;5M\x1b[<35;3;5M");
  expectkey("z", 'z');
}

TEST_F(KeyEcho, WaitkeyHidesTheCursor) {
  expectkey("a", 'a');  // the second wait is a waitkey
  EXPECT_TRUE(term.waitquiet());
  EXPECT_NE(term.output().find("\x1b[?25l"), std::string::npos);
}

TEST_F(KeyEcho, RestoredAfterNormalEnd) {
  term.type("q");
  EXPECT_EQ(term.waitexit(), 0);
  expectrestored();
}

TEST_F(KeyEcho, RestoredAfterExitCodeOne) {
  term.type("x");
  EXPECT_EQ(term.waitexit(), 1);
  expectrestored();
}

TEST_F(KeyEcho, RestoredAfterSigtermAndHookRuns) {
  expectkey("a", 'a');
  term.signal(SIGTERM);
  EXPECT_EQ(term.waitexit(), 1);
  expectrestored();
  EXPECT_EQ(readfile(hookfile), "hook ran\n");
}

TEST_F(KeyEcho, RestoredAfterAbortThenKilledBySignal) {
  term.type("!");
  EXPECT_EQ(term.waitexit(), 128 + SIGABRT);
  expectrestored();
}

TEST_F(KeyEcho, HangupRunsHookAndEndsWithOne) {
  expectkey("a", 'a');
  term.hangup();
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(readfile(hookfile), "hook ran\n");
}

TEST_F(KeyEcho, IdleWaitUsesNoCpu) {
  expectkey("\x1b", 27);  // also after a lone Esc's short wait
  long before = term.cputicks();
  EXPECT_FALSE(term.waitfor("never shown", 2000));
  long after = term.cputicks();
  EXPECT_LE(after - before, 3) << "clock ticks used in two idle seconds";
}

// Runs keyecho without a controlling terminal; gives its exit code, and
// what it wrote to standard output and standard error.
int runwithoutterminal(const std::vector<const char*>& args, const std::string& input,
                       std::string& output, std::string& errors) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // leaves the controlling terminal behind
    dup2(in[0], 0);
    dup2(err[1], 2);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv{const_cast<char*>(KEYECHO)};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  [[maybe_unused]] ssize_t n = write(in[1], input.data(), input.size());
  close(in[1]);
  char buffer[512];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(got));
  while ((got = read(err[0], buffer, sizeof buffer)) > 0) errors.append(buffer, size_t(got));
  close(out[0]);
  close(err[0]);
  int status;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(NoTerminal, KeyWaitSaysSoAndEndsWithOne) {
  std::string output, errors;
  EXPECT_EQ(runwithoutterminal({}, "", output, errors), 1);
  EXPECT_EQ(errors, "keyecho: no terminal to read keys from\n");
  EXPECT_EQ(output.find("key "), std::string::npos);
}

TEST(NoTerminal, KeySeamReadsUntilItsEnd) {
  std::string output, errors;
  EXPECT_EQ(runwithoutterminal({"-i"}, "ab\x1b[A", output, errors), 1);
  EXPECT_EQ(errors, "keyecho: no terminal to read keys from\n");
  EXPECT_NE(output.find("key 97 #1"), std::string::npos);
  EXPECT_NE(output.find("key 98 #2"), std::string::npos);
  EXPECT_NE(output.find("key 18432 #3"), std::string::npos);
  EXPECT_EQ(output.find("#4"), std::string::npos);
}

}  // namespace
