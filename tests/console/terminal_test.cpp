// The terminal mode, keys and mouse as a user's terminal sees them, on the
// key-echo program under the harness.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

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
    // The shell gets its own colours back before the cursor shows.
    size_t reset = out.find("\x1b[0m", on);
    ASSERT_NE(reset, std::string::npos) << "no colour reset";
    EXPECT_LT(reset, out.find("\x1b[?25h", off));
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
  // "ready" shows before the first key wait switches mouse reports on.
  ASSERT_TRUE(term.waitoutput(MOUSEON));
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

TEST_F(KeyEcho, RestoredAfterHangupSignal) {
  expectkey("a", 'a');
  term.signal(SIGHUP);
  EXPECT_EQ(term.waitexit(), 1);
  expectrestored();
  EXPECT_EQ(readfile(hookfile), "hook ran\n");
}

TEST_F(KeyEcho, RestoredAfterFatalSignalFromOutside) {
  expectkey("a", 'a');
  term.signal(SIGSEGV);
  EXPECT_EQ(term.waitexit(), 128 + SIGSEGV);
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

TEST_F(KeyEcho, ReleaseWithoutItsPressIsNoClick) {
  ASSERT_TRUE(term.waitoutput(MOUSEON));
  term.type("\x1b[<0;4;5m");  // the release over the 3, its press never came
  expectkey("z", 'z');
  term.type("\x1b[<0;4;5M\x1b[<0;4;5m");  // a whole click still works
  expectshown('3');
}

// What arrives as bytes through the terminal, with the code shown for it;
// 0 means nothing is shown (the next key shows instead).
TEST_F(KeyEcho, ControlStringsAltKeysAndEscThroughTheTerminal) {
  const std::string longcsi = "\x1b[" + std::string(398, '1') + "m";
  struct {
    std::string bytes;
    unsigned code;
    const char* what;
  } cases[] = {
      {"\x1b]0;a title\x07", 0, "OSC to BEL"},
      {"\x1b]2;e\x1b\\", 0, "OSC to ST"},
      {"\x1bP1$r0m\x1b\\", 0, "DCS"},
      {"\x1b_Gi=1\x1b\\", 0, "APC"},
      {longcsi, 0, "a 400-byte CSI"},
      {"\x1b[200~", 0, "paste start marker"},
      {"\x1b" "E", 0x1200, "Esc and E at once: Alt-E"},
      {"\x1b" "e", 0x1200, "Alt-e"},
      {"\xe2\x82\xac", 0, "a character the code page lacks"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    term.type(c.bytes);
    if (c.code != 0) {
      expectshown(c.code);
    } else {
      expectkey("z", 'z');
    }
  }
  // The euro sign rang the bell, and only it.
  EXPECT_EQ(term.bells(), 1);
  // Esc, then nothing for longer than the wait: the Esc key; the letter
  // after it is a key of its own.
  term.type("\x1b");
  expectshown(27);
  expectkey("e", 'e');
}

TEST_F(KeyEcho, SequenceSplitOverTwoReadsGivesTheSameKey) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[", "A"}, {"\x1b]0;ti", "tle\x07"}, {"\x1b", "E"}, {"\x1b[<0;4;5M\x1b[<0;4", ";5m"}};
  const unsigned codes[] = {0x4800, 0, 0x1200, '3'};
  ASSERT_TRUE(term.waitoutput(MOUSEON));
  for (size_t i = 0; i < std::size(cases); ++i) {
    term.type(cases[i].first);
    ASSERT_TRUE(term.waitread());  // a separate read, well within the Esc wait
    term.type(cases[i].second);
    if (codes[i] != 0)
      expectshown(codes[i]);
    else
      expectkey("z", 'z');
  }
}

TEST_F(KeyEcho, StoredControlCharactersShowAsGlyphs) {
  const size_t from = term.output().size();
  expectkey("g", 'g');
  EXPECT_TRUE(term.waitrow(3, "a"));
  // Ctrl-A, Ctrl-K, Ctrl-N, Esc, DEL, 0x1F, then the code page's 128.
  const std::string shown = "a\u263a\u2642\u266b\u2190[2J\u00b7\u25bc\u00c7z";
  EXPECT_EQ(term.row(3).substr(0, shown.size()), shown);
  EXPECT_TRUE(term.waitrow(5, "0123456789 L")) << "the screen was not cleared";
  // Between the program's own sequences nothing below 32 went out.
  const std::string out = term.output().substr(from);
  const size_t text = out.find("\x1b[3;1H");
  ASSERT_NE(text, std::string::npos);
  const size_t end = out.find("z", text);
  for (size_t i = text + 7; i < end; ++i) EXPECT_GE(static_cast<unsigned char>(out[i]), 32u) << "byte " << i;
}

TEST(KeyEchoPager, LongOutputPausesAfterEachScreenfulAndEscSkipsToTheEnd) {
  TermHarness term(24, 80);
  ASSERT_TRUE(term.start({KEYECHO}));
  ASSERT_TRUE(term.waitfor("keyecho ready"));
  term.type("p");
  ASSERT_TRUE(term.waitrow(24, "-- more --"));
  EXPECT_EQ(term.row(23).substr(0, 8), "line 23 ");
  EXPECT_FALSE(term.waitfor("line 24", 300)) << "went on without a key";
  term.type(" ");
  ASSERT_TRUE(term.waitfor("line 46"));
  EXPECT_TRUE(term.waitrow(24, "-- more --"));
  EXPECT_FALSE(term.waitfor("line 47", 300));
  term.type("\x1b");
  ASSERT_TRUE(term.waitfor("end of lines"));
  EXPECT_TRUE(term.waitfor("line 60"));
  const std::string& out = term.output();
  size_t pauses = 0;
  for (size_t at = out.find("-- more --"); at != std::string::npos; at = out.find("-- more --", at + 1)) ++pauses;
  EXPECT_EQ(pauses, 2u) << "Esc skipped to the end without pausing again";
  term.type("z");  // the Esc was the pager's: the next key is the program's
  EXPECT_TRUE(term.waitrow(2, "key 122 #2")) << term.screen();
}

// The screen as cells with their colours, for comparing before and after.
std::vector<std::tuple<char32_t, int, int>> cells(TermHarness& term, int rows) {
  std::vector<std::tuple<char32_t, int, int>> all;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= 80; ++c) all.emplace_back(term.cell(r, c), term.fg(r, c), term.bg(r, c));
  return all;
}

TEST_F(KeyEcho, ResizeDrawsTheScreenAgainCellForCell) {
  expectkey("a", 'a');
  term.waitquiet();
  const auto before = cells(term, 24);
  const auto cursor = term.cursor();
  term.forget();
  ASSERT_NE(cells(term, 24), before);
  term.resize(30, 100);
  EXPECT_TRUE(term.waitrow(5, "0123456789 L"));
  term.waitquiet();
  EXPECT_EQ(cells(term, 24), before);
  EXPECT_EQ(term.cursor(), cursor);
  expectkey("b", 'b');  // no key was used up by the resize
}

// Until the terminal is in line mode (cooked) or out of it (raw).
bool waitmode(TermHarness& term, bool cooked) {
  for (int tries = 0; tries < 100; ++tries) {
    termios mode;
    if (term.ttymode(mode) && bool(mode.c_lflag & ICANON) == cooked) return true;
    term.waitquiet(20);
  }
  return false;
}

TEST(KeyEchoJob, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  TermHarness term;
  ASSERT_TRUE(term.startjob({KEYECHO}));
  ASSERT_TRUE(term.waitfor("keyecho ready"));
  term.type("a");
  ASSERT_TRUE(term.waitrow(2, "key 97 #1"));
  term.waitquiet();
  const auto before = cells(term, 24);
  const size_t from = term.output().size();
  term.signal(SIGTSTP);
  // While stopped: cooked, mouse off, colours reset.
  ASSERT_TRUE(term.waitoutput(MOUSEOFF, from));
  termios mode;
  ASSERT_TRUE(waitmode(term, true));
  ASSERT_TRUE(term.ttymode(mode));
  EXPECT_TRUE(mode.c_lflag & ICANON);
  EXPECT_TRUE(mode.c_lflag & ECHO);
  EXPECT_TRUE(mode.c_lflag & ISIG);
  EXPECT_NE(term.output().find("\x1b[0m", from), std::string::npos);
  term.forget();
  const size_t stopped = term.output().size();
  term.signal(SIGCONT);
  ASSERT_TRUE(term.waitoutput(MOUSEON, stopped));
  EXPECT_TRUE(term.waitrow(5, "0123456789 L"));
  term.waitquiet();
  ASSERT_TRUE(waitmode(term, false));
  ASSERT_TRUE(term.ttymode(mode));
  EXPECT_FALSE(mode.c_lflag & ICANON);
  EXPECT_FALSE(mode.c_lflag & ECHO);
  EXPECT_EQ(cells(term, 24), before);
  term.type("\x03");  // raw again: Ctrl-C is a key
  EXPECT_TRUE(term.waitrow(2, "key 3 #2"));
  term.type("q");
  EXPECT_EQ(term.waitexit(), 0);
}

TEST(KeyEchoHelp, F1DrawsTheHelpPageAndTheNextKeyPutsTheScreenBack) {
  TermHarness term;
  ASSERT_TRUE(term.start({KEYECHO, ::testing::TempDir() + "keyecho-unused", "help"}));
  ASSERT_TRUE(term.waitfor("keyecho ready"));
  for (int wait = 1; wait <= 2; ++wait) {  // a getkey, then a waitkey
    SCOPED_TRACE(wait);
    term.type(std::string(1, char('a' + wait - 1)));
    ASSERT_TRUE(term.waitrow(2, "#" + std::to_string(wait)));
    term.waitquiet();
    const auto before = cells(term, 24);
    const auto cursor = term.cursor();
    term.type("\x1bOP");
    ASSERT_TRUE(term.waitrow(1, "KEYECHO HELP"));
    EXPECT_TRUE(term.waitrow(2, "any key goes back"));
    term.type("q");  // used up: does not end the program
    ASSERT_TRUE(term.waitrow(5, "0123456789 L"));
    term.waitquiet();
    EXPECT_EQ(cells(term, 24), before);
    EXPECT_EQ(term.cursor(), cursor);
  }
  term.type("z");
  EXPECT_TRUE(term.waitrow(2, "key 122 #3"));
}

TEST(KeyEchoHelp, ResizeWhileTheHelpPageShowsKeepsItUntilTheNextKey) {
  TermHarness term;
  ASSERT_TRUE(term.start({KEYECHO, ::testing::TempDir() + "keyecho-unused", "help"}));
  ASSERT_TRUE(term.waitfor("keyecho ready"));
  term.type("a");
  ASSERT_TRUE(term.waitrow(2, "key 97 #1"));
  term.waitquiet();
  const auto before = cells(term, 24);
  term.type("\x1bOP");
  ASSERT_TRUE(term.waitrow(1, "KEYECHO HELP"));
  term.waitquiet();
  term.forget();
  term.resize(30, 90);
  EXPECT_TRUE(term.waitrow(1, "KEYECHO HELP")) << term.screen();
  term.waitquiet();
  term.type("b");
  ASSERT_TRUE(term.waitrow(5, "0123456789 L"));
  term.waitquiet();
  EXPECT_EQ(cells(term, 24), before);
}

TEST(KeyEchoSize, TooSmallSaysSoAndEndsWithOneHavingWrittenNothing) {
  TermHarness term(20, 60);
  ASSERT_TRUE(term.start({KEYECHO}));
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(term.output(),
            "keyecho needs a terminal of at least 80 columns and 24 rows; this one has 60 columns and 20 rows.\r\n");
}

TEST(KeyEchoSize, LargeEnoughTerminalsWork) {
  const std::pair<int, int> sizes[] = {{24, 80}, {43, 132}, {24, 200}};
  for (auto [rows, columns] : sizes) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    TermHarness term(rows, columns);
    ASSERT_TRUE(term.start({KEYECHO}));
    ASSERT_TRUE(term.waitfor("keyecho ready"));
    term.type("q");
    EXPECT_EQ(term.waitexit(), 0);
  }
}

TEST(KeyEchoSize, ReleaseBeyondTheScreenIsNoKey) {
  TermHarness term(43, 132);
  ASSERT_TRUE(term.start({KEYECHO}));
  ASSERT_TRUE(term.waitfor("keyecho ready"));
  ASSERT_TRUE(term.waitoutput(MOUSEON));
  term.click(30, 4);
  term.click(5, 100);
  term.type("z");
  EXPECT_TRUE(term.waitrow(2, "key 122 #1")) << term.row(2);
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
