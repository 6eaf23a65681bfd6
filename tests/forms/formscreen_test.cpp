// The field editor and the menu prompt as a user works them: the form
// program runs under a pseudo-terminal, keys go in as a terminal sends them,
// and the screen, the cursor and the bells written are read back.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <csignal>
#include <cctype>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/termharness.h"

namespace {

const std::string UP = "\x1b[A", DOWN = "\x1b[B", RIGHT = "\x1b[C", LEFT = "\x1b[D";
const std::string DELETE = "\x1b[3~", F1 = "\x1bOP", HOME = "\x1b[H";
// The editing keys as xterm and VTE send them, and as the Linux console and
// application mode send Home and End.
const std::string END = "\x1b[F", INS = "\x1b[2~", CTRLEND = "\x1b[1;5F";
const std::string LINUXHOME = "\x1b[1~", LINUXEND = "\x1b[4~", APPHOME = "\x1bOH", APPEND = "\x1bOF";
const std::string ESC = "\x1b";
// Ctrl-Q and Ctrl-S are also the terminal's flow control characters, so they reach the editor only
// while the line discipline leaves them alone.
const std::string CTRLQ = "\x11", CTRLS = "\x13", CTRLW = "\x17";

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string trimmed(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The form program in one of its modes, ready for keys once the terminal
// is raw (keys typed earlier would be echoed by the line discipline).
class Demo {
 public:
  explicit Demo(const std::string& mode) {
    if (!term.start({FORMDEMO_PATH, mode})) return;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(TermHarness::WAITMS);
    while (std::chrono::steady_clock::now() < limit) {
      struct termios mode_now {};
      if (term.ttymode(mode_now) && !(mode_now.c_lflag & ICANON)) {
        ready = true;
        break;
      }
      term.waitquiet(20);
    }
    term.waitquiet(50);
  }
  std::string row(int r) { return trimmed(term.row(r)); }

  TermHarness term;
  bool ready = false;
};

// The form: number (3,30) = 42, text of 30 (4,30) = "abc", flag (5,30) = 0,
// text of 5 (6,30) = "xy", flag (7,30) = 1.
std::string formresult(int r, int n, int f1, const std::string& t2 = "xy   ", int f2 = 1) {
  // Builds row 20 exactly as the form program prints it. The defaults are the starting values of
  // the last two fields, so formresult(0, 7, 0) gives "r=0 n=7 f1=0 t2=[xy   ] f2=1". The first
  // value is what editfields returned: 0 after Esc, 1 when the form was finished.
  return "r=" + std::to_string(r) + " n=" + std::to_string(n) + " f1=" + std::to_string(f1) +
         " t2=[" + t2 + "] f2=" + std::to_string(f2);
}
std::string text1(const std::string& start) {
  // The start is filled up to the field's 30 characters: "abc" gets 27 blanks. It must not be
  // longer than 30, as the unsigned subtraction would wrap. The closing bracket keeps the blanks
  // from being trimmed off the row.
  return "t1=[" + start + std::string(30 - start.size(), ' ') + "]";
}
const std::string T1 = text1("abc");

// A screen position counted from 1. Row texts are indexed from 0, so column 30 is offset 29 in the
// substr calls below.
struct Cell {
  int row, column;
};

struct KeyCase {
  const char* name;
  std::string keys;
  // Left empty where the keys end the form themselves, since no field is then left to hold the
  // cursor.
  std::optional<Cell> cursor;  // where the cursor stands after the keys
  int bells;                   // bells rung by the keys
  std::string finish;          // keys that end the form; empty: it ended itself
  std::string result;          // row 20
  std::string text = T1;       // row 21
};

const KeyCase keycases[] = {
      // Number field, the first of five.
      {"number: 7 and Enter stores 7", "7\r", Cell{4, 30}, 0, ESC, formresult(0, 7, 0)},
      {"number: Enter alone stores 42 again", "\r", Cell{4, 30}, 0, ESC, formresult(0, 42, 0)},
      {"number: minus at the first cell is typed", "-5\r", Cell{4, 30}, 0, ESC, formresult(0, -5, 0)},
      {"number: minus at another cell rings", "1-\r", Cell{4, 30}, 1, ESC, formresult(0, 1, 0)},
      {"number: a letter rings", "a\r", Cell{4, 30}, 1, ESC, formresult(0, 42, 0)},
      {"number: six characters fill it and move on", "123456", Cell{4, 30}, 0, ESC,
       formresult(0, 32767, 0)},
      {"number: a low number is clamped", "-99999", Cell{4, 30}, 0, ESC, formresult(0, -32768, 0)},
      {"number: Esc after 9 keeps the old value", "9" + ESC, {}, 0, "", formresult(0, 42, 0)},
      {"number: Ctrl-Q stores, skips the other four, returns 1", "3" + CTRLQ, {}, 0, "",
       formresult(1, 3, 0)},
      {"number: Up on the first field stores and rings", "5" + UP, Cell{3, 30}, 1, ESC,
       formresult(0, 5, 0)},
      {"number: Right moves within the field", RIGHT + RIGHT, Cell{3, 32}, 0, ESC, formresult(0, 42, 0)},
      {"number: Ctrl-D on the sixth cell moves on", repeat("\x04", 6), Cell{4, 30}, 0, ESC,
       formresult(0, 42, 0)},
      {"number: Left on the first cell rings", LEFT, Cell{3, 30}, 1, ESC, formresult(0, 42, 0)},
      {"number: Backspace after typing moves left", "12\x7f", Cell{3, 31}, 0, ESC, formresult(0, 42, 0)},
      // Text field of 30.
      {"text: Up goes back to the first field", "\r" + UP, Cell{3, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: Ctrl-E acts as Up", "\r\x05", Cell{3, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: Ctrl-A acts as Up", "\r\x01", Cell{3, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: Tab moves on", "\r\t", Cell{5, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: Ctrl-J moves on", "\r\n", Cell{5, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: Ctrl-F moves on", "\r\x06", Cell{5, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: Ctrl-X moves on", "\r\x18", Cell{5, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: Down moves on", "\r" + DOWN, Cell{5, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: DEL on the first cell rings", "\r\x7f", Cell{4, 30}, 1, ESC, formresult(0, 42, 0)},
      {"text: Backspace on the first cell rings", "\r\x08", Cell{4, 30}, 1, ESC, formresult(0, 42, 0)},
      {"text: Delete on the first cell rings", "\r" + DELETE, Cell{4, 30}, 1, ESC, formresult(0, 42, 0)},
      {"text: Left moves one cell and erases nothing", "\rq" + LEFT, Cell{4, 30}, 0, ESC,
       formresult(0, 42, 0), text1("qbc")},
      {"text: Delete after typing moves left", "\rqr" + DELETE, Cell{4, 31}, 0, ESC,
       formresult(0, 42, 0), text1("qrc")},
      {"text: Ctrl-S moves left and Ctrl-Q finishes", "\rab" + CTRLS + "c" + CTRLQ, {}, 0, "",
       formresult(1, 42, 0), text1("acc")},
      {"text: Ctrl-W finishes", "\rz" + CTRLW, {}, 0, "", formresult(1, 42, 0), text1("zbc")},
      {"text: the 30th typed character moves on", "\r" + repeat("x", 30), Cell{5, 30}, 0, ESC,
       formresult(0, 42, 0), text1(repeat("x", 30))},
      {"text: Right to the 30th cell stays", "\r" + repeat(RIGHT, 29), Cell{4, 59}, 0, ESC,
       formresult(0, 42, 0)},
      {"text: Right on the 30th cell moves on", "\r" + repeat(RIGHT, 30), Cell{5, 30}, 0, ESC,
       formresult(0, 42, 0)},
      {"text: a function key rings", "\r" + F1, Cell{4, 30}, 1, ESC, formresult(0, 42, 0)},
      // The editing keys of a text field: Home, End, Ctrl-End, Ins.
      {"text: Home goes to the first cell", "\r" + RIGHT + RIGHT + HOME, Cell{4, 30}, 0, ESC,
       formresult(0, 42, 0)},
      {"text: Linux console Home", "\r" + RIGHT + LINUXHOME, Cell{4, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: application Home", "\r" + RIGHT + APPHOME, Cell{4, 30}, 0, ESC, formresult(0, 42, 0)},
      {"text: End goes after the last character", "\r" + END, Cell{4, 33}, 0, ESC, formresult(0, 42, 0)},
      {"text: Linux console End", "\r" + LINUXEND, Cell{4, 33}, 0, ESC, formresult(0, 42, 0)},
      {"text: application End", "\r" + APPEND, Cell{4, 33}, 0, ESC, formresult(0, 42, 0)},
      {"text: End goes after a blank within the text", "\r" + END + " d" + LEFT + LEFT + HOME + END,
       Cell{4, 35}, 0, ESC, formresult(0, 42, 0), text1("abc d")},
      {"text: End on a full field goes to its last cell", "\r" + repeat("x", 30) + UP + END, Cell{4, 59},
       0, ESC, formresult(0, 42, 0), text1(repeat("x", 30))},
      {"text: End on a blank field goes to its first cell", "\r" + CTRLEND + END, Cell{4, 30}, 0, ESC,
       formresult(0, 42, 0), text1("")},
      {"text: Ctrl-End blanks the rest, the cursor stays", "\r" + RIGHT + CTRLEND, Cell{4, 31}, 0, ESC,
       formresult(0, 42, 0), text1("a")},
      {"text: typing after Ctrl-End", "\r" + RIGHT + CTRLEND + "x", Cell{4, 32}, 0, ESC,
       formresult(0, 42, 0), text1("ax")},
      {"text: Ins inserts, the rest moves right", "\r" + INS + "XY", Cell{4, 32}, 0, ESC,
       formresult(0, 42, 0), text1("XYabc")},
      {"text: Ins again overwrites", "\r" + INS + "X" + INS + "Y", Cell{4, 32}, 0, ESC,
       formresult(0, 42, 0), text1("XYbc")},
      {"text: insert within the text", "\r" + RIGHT + INS + "-", Cell{4, 32}, 0, ESC,
       formresult(0, 42, 0), text1("a-bc")},
      {"text: insert into a full field rings and loses nothing",
       "\r" + repeat("x", 29) + "y" + UP + INS + "z", Cell{4, 30}, 1, ESC, formresult(0, 42, 0),
       text1(repeat("x", 29) + "y")},
      {"text: insert until the field is full, then it rings", "\r" + INS + repeat("q", 27) + "r",
       Cell{4, 57}, 1, ESC, formresult(0, 42, 0), text1(repeat("q", 27) + "abc")},
      {"text: insert on the last cell moves on as typing does", "\r" + END + INS + repeat("q", 27),
       Cell{5, 30}, 0, ESC, formresult(0, 42, 0), text1("abc" + repeat("q", 27))},
      {"text: the insert mode stays from field to field", "\r" + INS + "\r\rQ", Cell{6, 31}, 0, ESC,
       formresult(0, 42, 0, "Qxy  ")},
      {"text: Backspace and arrows still only move while inserting", "\r" + INS + "X" + LEFT + RIGHT + "Y",
       Cell{4, 32}, 0, ESC, formresult(0, 42, 0), text1("XYabc")},
      {"text: Delete moves left while inserting", "\r" + INS + "XY" + DELETE + "Z", Cell{4, 32}, 0, ESC,
       formresult(0, 42, 0), text1("XZYabc")},
      // The number and yes/no fields keep their table: the editing keys ring.
      {"number: Home, End, Ctrl-End and Ins ring", HOME + END + CTRLEND + INS + "7\r", Cell{4, 30}, 4, ESC,
       formresult(0, 7, 0)},
      {"flag: Home, End, Ctrl-End and Ins ring", "\r\r" + HOME + END + CTRLEND + INS, Cell{5, 30}, 4, ESC,
       formresult(0, 42, 0)},
      // A form feed written as it is would move the cursor a row down.
      {"text: a control character is typed", "\r\x0c", Cell{4, 31}, 0, ESC, formresult(0, 42, 0),
       "t1=[^Lbc" + std::string(27, ' ') + "]"},
      {"text: Esc keeps what was typed", "\rzz" + ESC, {}, 0, "", formresult(0, 42, 0), text1("zzc")},
      // Yes/no field followed by a text field.
      {"flag: y sets 1, moves to the text untouched", "\r\ry", Cell{6, 30}, 0, ESC, formresult(0, 42, 1)},
      {"flag: Y sets 1", "\r\rY", Cell{6, 30}, 0, ESC, formresult(0, 42, 1)},
      {"flag: t sets 1", "\r\rt", Cell{6, 30}, 0, ESC, formresult(0, 42, 1)},
      {"flag: T sets 1", "\r\rT", Cell{6, 30}, 0, ESC, formresult(0, 42, 1)},
      {"flag: 1 sets 1", "\r\r1", Cell{6, 30}, 0, ESC, formresult(0, 42, 1)},
      {"flag: 2, blank and a letter ring", "\r\r2 a", Cell{5, 30}, 3, ESC, formresult(0, 42, 0)},
      {"flag: Enter moves on unchanged", "\r\r\r", Cell{6, 30}, 0, ESC, formresult(0, 42, 0)},
      {"flag: Right moves on", "\r\r" + RIGHT, Cell{6, 30}, 0, ESC, formresult(0, 42, 0)},
      {"flag: Left rings", "\r\r" + LEFT, Cell{5, 30}, 1, ESC, formresult(0, 42, 0)},
      {"flag: Up goes back", "\r\r" + UP, Cell{4, 30}, 0, ESC, formresult(0, 42, 0)},
      // The last field, a yes/no field that is 1.
      {"last flag: n sets 0 and ends", "\r\r\r\rn", {}, 0, "", formresult(1, 42, 0, "xy   ", 0)},
      {"last flag: N sets 0 and ends", "\r\r\r\rN", {}, 0, "", formresult(1, 42, 0, "xy   ", 0)},
      {"last flag: f sets 0 and ends", "\r\r\r\rf", {}, 0, "", formresult(1, 42, 0, "xy   ", 0)},
      {"last flag: F sets 0 and ends", "\r\r\r\rF", {}, 0, "", formresult(1, 42, 0, "xy   ", 0)},
      {"last flag: 0 sets 0 and ends", "\r\r\r\r0", {}, 0, "", formresult(1, 42, 0, "xy   ", 0)},
      {"last flag: Down ends with 1", "\r\r\r\r" + DOWN, {}, 0, "", formresult(1, 42, 0)},
};
// A case is shown by its name, not its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// Each case a test of its own, so that the cases run side by side.
class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, KeysGiveTheCursorBellsAndResult) {
  const KeyCase& c = GetParam();
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  const int before = demo.term.bells();
  demo.term.type(c.keys);
  if (c.cursor) {
    EXPECT_TRUE(demo.term.waitcursor(c.cursor->row, c.cursor->column))
        << "cursor at " << demo.term.cursor().first << "," << demo.term.cursor().second;
  }
  demo.term.waitquiet(250);
  if (!c.finish.empty()) demo.term.type(c.finish);
  EXPECT_TRUE(demo.term.waitrow(21, "t1=")) << demo.term.screen();
  EXPECT_EQ(demo.term.bells() - before, c.bells);  // the finishing keys ring none
  EXPECT_EQ(demo.row(20), c.result);
  EXPECT_EQ(demo.row(21), c.text);
}

// The case's name as a test name: its letters and digits, words joined by
// "_" (letters keep their case: "t" and "T" are two cases).
std::string casename(const ::testing::TestParamInfo<KeyCase>& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0)
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(FieldEditor, KeyTable, ::testing::ValuesIn(keycases), casename);

// The flag's cell shows the key as typed, not the 1 that is stored. The key is also used up by the
// flag: the text field the cursor moves to still reads "xy".
TEST(FieldEditor, YesKeyIsShownInTheFlagField) {
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  demo.term.type("\r\rt");
  ASSERT_TRUE(demo.term.waitcursor(6, 30));
  EXPECT_EQ(demo.term.cell(5, 30), U't');
  EXPECT_EQ(demo.term.row(6).substr(29, 5), "xy   ");
}

TEST(FieldEditor, TypedControlCharacterShowsAsADot) {
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  demo.term.type("\r\x0c\x0b");
  ASSERT_TRUE(demo.term.waitcursor(4, 32));
  // The row comes back as UTF-8, so these six bytes cover four cells: two dots of two bytes each,
  // the c left from "abc", and a blank.
  EXPECT_EQ(demo.term.row(4).substr(29, 6), "\u00b7\u00b7c ");  // two-byte dots
}

// Checks one cell in each kind of field: column 35 of row 3 holds the 7, shown again right-aligned
// after Enter, and column 30 of row 4 holds the typed q. The result row, written after the form
// has ended, must be back to green on black.
TEST(FieldEditor, InputColoursWhileEditingNormalColoursAfter) {
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  demo.term.type("7\rq");
  ASSERT_TRUE(demo.term.waitcursor(4, 31));
  demo.term.waitquiet();
  // The stored number shown again and the typed character: black on cyan.
  EXPECT_EQ(demo.term.row(3).substr(29, 6), "     7");
  for (Cell cell : {Cell{3, 35}, Cell{4, 30}}) {
    EXPECT_EQ(demo.term.fg(cell.row, cell.column), 0);
    EXPECT_EQ(demo.term.bg(cell.row, cell.column), 6);
  }
  demo.term.type(ESC);
  ASSERT_TRUE(demo.term.waitrow(20, "r=0"));
  EXPECT_EQ(demo.term.fg(20, 1), 2);
  EXPECT_EQ(demo.term.bg(20, 1), 0);
}

// A single cell is both the first and the last of its field, and the field is the last of its
// form, so one character fills it and ends the form with 1. Enter and Right end it too, leaving
// the blank it started with. The form feed is stored as typed; "^L" is how the form program prints
// it.
TEST(FieldEditor, OneCharacterFieldEndsOnAnyTypedCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"x", "r=1 t=[x]"}, {"7", "r=1 t=[7]"}, {" ", "r=1 t=[ ]"},
      {"\x0c", "r=1 t=[^L]"}, {"\r", "r=1 t=[ ]"}, {RIGHT, "r=1 t=[ ]"},
  };
  for (const auto& [keys, expected] : cases) {
    SCOPED_TRACE(expected);
    Demo demo("one");
    ASSERT_TRUE(demo.ready);
    demo.term.type(keys);
    ASSERT_TRUE(demo.term.waitrow(20, "r=")) << demo.term.screen();
    EXPECT_EQ(demo.row(20), expected);
  }
}

// The last cursor-visibility sequence written: 'h' shown, 'l' hidden.
char cursorvisibility(const std::string& output) {
  const size_t at = output.rfind("\x1b[?25");
  // The searched prefix is five bytes long, so the letter stands at offset 5. A blank is returned
  // when there is no such sequence or the output stops before the letter, and it matches neither
  // 'h' nor 'l'.
  return at == std::string::npos || at + 5 >= output.size() ? ' ' : output[at + 5];
}

TEST(FieldEditor, FieldShowsTheCursorAfterAKeyWaitHidIt) {
  Demo demo("hidden");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitrow(1, "Press any key"));
  // The last sequence counts, so the output has to be complete before it is searched; otherwise an
  // earlier one could be taken for the answer.
  demo.term.waitquiet();
  EXPECT_EQ(cursorvisibility(demo.term.output()), 'l');
  demo.term.type(" ");
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  demo.term.waitquiet();
  EXPECT_EQ(cursorvisibility(demo.term.output()), 'h');
}

// Every form starts overwriting: Ins in one pass does not carry into the
// next, where the full field "hello" is typed over.
TEST(FieldEditor, EveryFormStartsInOverwrite) {
  Demo demo("again");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  demo.term.type(INS + CTRLQ);
  ASSERT_TRUE(demo.term.waitrow(1, "PASS 2 ")) << demo.term.screen();
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  demo.term.type("J" + ESC);
  ASSERT_TRUE(demo.term.waitrow(20, "r=")) << demo.term.screen();
  EXPECT_EQ(demo.row(20), "r=0 n=0 t=[Jello] passes=2");
  EXPECT_EQ(demo.term.bells(), 0);
}

// What the editing keys do to the text shows in the field's cells.
TEST(FieldEditor, InsertAndCtrlEndShowInTheField) {
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  demo.term.type("\r" + INS + "XY");
  ASSERT_TRUE(demo.term.waitcursor(4, 32));
  demo.term.waitquiet();
  EXPECT_EQ(demo.term.row(4).substr(29, 30), "XYabc" + std::string(25, ' '));
  EXPECT_EQ(demo.term.bg(4, 34), 6) << "in the input colours";
  demo.term.type(HOME + RIGHT + CTRLEND);
  ASSERT_TRUE(demo.term.waitcursor(4, 31));
  demo.term.waitquiet();
  EXPECT_EQ(demo.term.row(4).substr(29, 30), "X" + std::string(29, ' '));
  EXPECT_EQ(demo.term.bg(4, 59), 6);
  EXPECT_EQ(demo.term.row(4).substr(59), std::string(21, ' ')) << "nothing past the field";
}

// The cursor's shape written last from offset from on: '2' a block, '0' the
// terminal's own, ' ' none written.
char cursorshape(const std::string& output, size_t from = 0) {
  for (size_t i = output.size(); i-- > from;) {
    if (output.compare(i, 2, "\x1b[") == 0 && output.compare(i + 3, 2, " q") == 0) return output[i + 2];
  }
  return ' ';
}

// Inserting shows a block cursor; overwriting, leaving the form and ending
// the program give the terminal's own shape back.
TEST(FieldEditor, BlockCursorWhileInserting) {
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  EXPECT_EQ(cursorshape(demo.term.output()), ' ') << "a form that never inserts leaves the shape alone";
  demo.term.type("\r" + INS);
  ASSERT_TRUE(demo.term.waitoutput("\x1b[2 q"));
  demo.term.waitquiet();
  EXPECT_EQ(cursorshape(demo.term.output()), '2');
  const size_t before = demo.term.output().size();
  demo.term.type(INS);
  ASSERT_TRUE(demo.term.waitoutput("\x1b[0 q", before));
  demo.term.type(INS + "z");
  ASSERT_TRUE(demo.term.waitcursor(4, 31));
  demo.term.waitquiet();
  EXPECT_EQ(cursorshape(demo.term.output()), '2');
  const size_t inserting = demo.term.output().size();
  demo.term.type(ESC);  // the form ends while inserting
  ASSERT_TRUE(demo.term.waitrow(20, "r=0")) << demo.term.screen();
  demo.term.waitquiet();
  EXPECT_EQ(cursorshape(demo.term.output(), inserting), '0');
  EXPECT_EQ(demo.row(21), text1("zabc"));
}

// A program ended while a field inserts gives the shape back as it gives
// back the rest of the terminal.
TEST(FieldEditor, CursorShapeIsGivenBackWhenTheProgramIsEnded) {
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  demo.term.type("\r" + INS);
  ASSERT_TRUE(demo.term.waitoutput("\x1b[2 q"));
  demo.term.waitquiet();
  const size_t inserting = demo.term.output().size();
  demo.term.signal(SIGTERM);
  EXPECT_EQ(demo.term.waitexit(), 1);
  EXPECT_EQ(cursorshape(demo.term.output(), inserting), '0');
  EXPECT_NE(demo.term.output().find("\x1b[?25h", inserting), std::string::npos) << "with the rest of the reset";
}

// A stop while inserting gives the shell the terminal's own shape; once
// continued, the field inserts with a block cursor again.
TEST(FieldEditor, BlockCursorComesBackAfterAStop) {
  TermHarness term;
  ASSERT_TRUE(term.startjob({FORMDEMO_PATH, "form"}));
  ASSERT_TRUE(term.waitcursor(3, 30));
  term.type("\r" + INS);
  ASSERT_TRUE(term.waitoutput("\x1b[2 q"));
  term.waitquiet();
  const size_t inserting = term.output().size();
  term.signal(SIGTSTP);
  ASSERT_TRUE(term.waitoutput("\x1b[0 q", inserting));
  term.waitquiet();
  const size_t stopped = term.output().size();
  term.signal(SIGCONT);
  ASSERT_TRUE(term.waitoutput("\x1b[2 q", stopped));
  term.type("z");
  ASSERT_TRUE(term.waitcursor(4, 31));
  EXPECT_EQ(term.row(4).substr(29, 5), "zabc ") << "still inserting";
  term.type(ESC);
  ASSERT_TRUE(term.waitrow(20, "r=0")) << term.screen();
}

// The same two fields shown again after every pass, 60 times on one screen:
// every pass is edited, and the previous-field key still reaches the text.
TEST(FieldEditor, FormShownAgainSixtyTimesStaysEditable) {
  // On an ordinary pass Enter skips the text, the pass number is typed over the old one, and Enter
  // ends the form with 1: on pass 10 the field reads "10   9", which is 10. The last pass types
  // 60, goes Up to the text, which stores the number, and puts z over the h of "hello". Two more
  // Enters then end the form.
  Demo demo("again");
  ASSERT_TRUE(demo.ready);
  for (int pass = 1; pass <= 60; ++pass) {
    // The blank after the number keeps "PASS 1 " from matching "PASS 10".
    ASSERT_TRUE(demo.term.waitrow(1, "PASS " + std::to_string(pass) + " ")) << demo.term.screen();
    ASSERT_TRUE(demo.term.waitcursor(3, 30)) << "pass " << pass;
    if (pass < 60)
      demo.term.type("\r" + std::to_string(pass) + "\r");
    else
      demo.term.type("\r60" + UP + "z\r\r");
  }
  ASSERT_TRUE(demo.term.waitrow(20, "r=")) << demo.term.screen();
  EXPECT_EQ(demo.row(20), "r=1 n=60 t=[zello] passes=60");
}

// Fifty distinct fields are edited; the 51st is shown but never current.
TEST(FieldEditor, FiftyFirstFieldIsNeverEdited) {
  // The fields lie five to a row from row 3, ten columns apart. The 51st has index 50 and so
  // stands at row 13, column 1; the 50th has index 49 and stands at row 12, column 41. From the
  // first field, 49 Enters lead to the 50th, and Enter there ends the form instead of moving on to
  // the 51st.
  Demo demo("fifty");
  ASSERT_TRUE(demo.ready);
  EXPECT_EQ(demo.term.row(13).substr(0, 6), "     0");  // the 51st is on screen
  demo.term.type(repeat("\r", 49));
  ASSERT_TRUE(demo.term.waitcursor(12, 41));
  demo.term.type("7\r");
  ASSERT_TRUE(demo.term.waitrow(20, "r=")) << demo.term.screen();
  EXPECT_EQ(demo.row(20), "r=1 n50=7 n51=0");
}

// Menu prompt at row 20, column 58; the screen shows 1, 2 and 3 at column 21
// of rows 8, 10 and 12.
struct ChoiceCase {
  const char* name;
  const char* mode;
  std::vector<std::string> keys;  // typed one after another, quiet between
  // The code of the character chosen, such as 27 for Esc, or -1 when the prompt must still be
  // waiting after the last key.
  int choice;
  int bells;
};

TEST(MenuChoice, KeysGiveTheChoiceOrRingAndWait) {
  const ChoiceCase cases[] = {
      {"an allowed digit is the choice", "choice", {"3"}, '3', 0},
      {"Esc is a choice when allowed", "choice", {ESC}, 27, 0},
      {"Enter on the untouched field gives ? and rings", "choice", {"\r", "3"}, '3', 1},
      {"Left and Backspace ring and wait", "choice", {LEFT, "\x7f", "2"}, '2', 2},
      {"Up rings on the first pass", "choice", {UP, "2"}, '2', 1},
      {"Esc rings when not allowed", "choicenoesc", {ESC, "4"}, '4', 1},
      {"a rejected Esc resumes at the field", "choicenoesc", {ESC, ESC, "\r"}, -1, 3},
      {"sixty rejected keys, then a choice", "choice", {repeat("x", 60), "2"}, '2', 60},
      {"a rejected key then Enter chooses what the field shows", "choicenoesc", {"x", "\r"}, -1, 2},
      // The prompt's cell holds a choice, not a text: the editing keys ring.
      {"Ins rings and the next digit is still the choice", "choice", {INS, "3"}, '3', 1},
      {"Home, End and Ctrl-End ring", "choice", {HOME, END, CTRLEND, "2"}, '2', 3},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Demo demo(c.mode);
    ASSERT_TRUE(demo.ready);
    ASSERT_TRUE(demo.term.waitcursor(20, 58));
    EXPECT_EQ(demo.term.cell(20, 58), U'?');
    for (const std::string& piece : c.keys) {
      demo.term.type(piece);
      demo.term.waitquiet(250);
    }
    if (c.choice < 0) {
      // Still waiting: nothing chosen.
      EXPECT_EQ(demo.row(22), "");
    } else {
      EXPECT_TRUE(demo.term.waitrow(22, "choice=")) << demo.term.screen();
      EXPECT_EQ(demo.row(22), "choice=" + std::to_string(c.choice));
    }
    EXPECT_EQ(demo.term.bells(), c.bells);
  }
}

TEST(MenuChoice, RejectedKeyStaysShownInTheField) {
  Demo demo("choicenoesc");
  ASSERT_TRUE(demo.ready);
  demo.term.type("x");
  demo.term.waitquiet(250);
  EXPECT_EQ(demo.term.bells(), 1);
  EXPECT_EQ(demo.term.cell(20, 58), U'x');
  EXPECT_EQ(demo.term.bg(20, 58), 6);
  demo.term.type(ESC);
  demo.term.waitquiet(250);
  EXPECT_EQ(demo.term.bells(), 2);
  EXPECT_EQ(demo.term.cell(20, 58), U'x');  // after Esc, the one before
  EXPECT_EQ(demo.row(22), "");
  demo.term.type("1");
  ASSERT_TRUE(demo.term.waitrow(22, "choice="));
  EXPECT_EQ(demo.row(22), "choice=49");
}

TEST(MenuChoice, ClickOnADigitChoosesIt) {
  Demo demo("choice");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitcursor(20, 58));
  // This mode registers no click regions, so the click counts as typing the character under it,
  // here the 2 of "2. Second", whose code is 50.
  demo.term.click(10, 21);
  ASSERT_TRUE(demo.term.waitrow(22, "choice=")) << demo.term.screen();
  EXPECT_EQ(demo.row(22), "choice=50");
}

// Clicks in a form: a field becomes current at the clicked cell, and the
// keys typed next go there; a label takes no key.
TEST(FieldEditor, ClickOnAFieldEditsItThereAndElsewhereNothing) {
  const struct {
    const char* name;
    Cell click;
    std::optional<Cell> cursor;  // after the click
    std::string keys;            // typed after it, then Ctrl-W ends the form
    std::string result;
    std::string text = T1;
  } cases[] = {
      {"the text field at its sixth cell", {4, 35}, Cell{4, 35}, "Z", formresult(1, 42, 0), text1("abc  Z")},
      {"the text field's first cell", {4, 30}, Cell{4, 30}, "x", formresult(1, 42, 0), text1("xbc")},
      {"the short text field", {6, 32}, Cell{6, 32}, "Q", formresult(1, 42, 0, "xyQ  ")},
      {"the number field's last cell", {3, 35}, Cell{3, 35}, "7", formresult(1, 47, 0)},
      {"the flag field", {5, 30}, Cell{5, 30}, "y", formresult(1, 42, 1)},
      {"a label", {4, 12}, Cell{3, 30}, "", formresult(1, 42, 0)},
      {"a blank cell", {15, 60}, Cell{3, 30}, "", formresult(1, 42, 0)},
      {"the title", {1, 3}, Cell{3, 30}, "", formresult(1, 42, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Demo demo("form");
    ASSERT_TRUE(demo.ready);
    ASSERT_TRUE(demo.term.waitcursor(3, 30));
    demo.term.click(c.click.row, c.click.column);
    demo.term.waitquiet(100);
    if (c.cursor) {
      EXPECT_EQ(demo.term.cursor(), std::make_pair(c.cursor->row, c.cursor->column));
    }
    demo.term.type(c.keys);
    demo.term.waitquiet(100);
    demo.term.type(CTRLW);
    ASSERT_TRUE(demo.term.waitrow(21, "t1=")) << demo.term.screen();
    EXPECT_EQ(demo.row(20), c.result);
    EXPECT_EQ(demo.row(21), c.text);
    EXPECT_EQ(demo.term.bells(), 0);
  }
}

// A click on a number field stores what was typed in the field it leaves.
TEST(FieldEditor, ClickLeavingANumberFieldStoresIt) {
  Demo demo("form");
  ASSERT_TRUE(demo.ready);
  ASSERT_TRUE(demo.term.waitcursor(3, 30));
  demo.term.type("9");
  demo.term.waitquiet(100);
  demo.term.click(4, 31);
  ASSERT_TRUE(demo.term.waitcursor(4, 31));
  // Leaving by a click stores the number as Enter does: "9   42" is read as 9 and shown again
  // right-aligned. The Esc that follows is pressed in the text field and does not undo it.
  EXPECT_EQ(demo.row(3).substr(29, 6), "     9");
  demo.term.type(ESC);
  ASSERT_TRUE(demo.term.waitrow(20, "r="));
  EXPECT_EQ(demo.row(20), formresult(0, 9, 0));
}

// A menu whose items are click regions: a click anywhere on an item's line
// chooses it; elsewhere a click gives nothing, whatever character is there.
TEST(MenuChoice, ClickOnAnItemRegionChoosesItElsewhereNothing) {
  const struct {
    const char* name;
    std::vector<Cell> clicks;
    int choice;  // -1: nothing chosen by the clicks; 3 is typed then
  } cases[] = {
      {"the digit", {{10, 21}}, '2'},
      {"a letter of the words", {{10, 25}}, '2'},
      {"the last letter", {{12, 28}}, '3'},
      {"the title", {{6, 30}}, -1},
      {"the prompt's text", {{20, 25}}, -1},
      {"a blank cell", {{15, 40}}, -1},
      {"just past an item", {{8, 29}}, -1},
      {"the prompt's field", {{20, 58}}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Demo demo("regions");
    ASSERT_TRUE(demo.ready);
    ASSERT_TRUE(demo.term.waitcursor(20, 58));
    for (Cell cell : c.clicks) demo.term.click(cell.row, cell.column);
    demo.term.waitquiet(150);
    if (c.choice < 0) {
      EXPECT_EQ(demo.row(22), "");
      EXPECT_EQ(demo.term.cell(20, 58), U'?');
      demo.term.type("3");
      ASSERT_TRUE(demo.term.waitrow(22, "choice="));
      EXPECT_EQ(demo.row(22), "choice=51");
    } else {
      ASSERT_TRUE(demo.term.waitrow(22, "choice="));
      EXPECT_EQ(demo.row(22), "choice=" + std::to_string(c.choice));
    }
    EXPECT_EQ(demo.term.bells(), 0);
  }
}

}  // namespace
