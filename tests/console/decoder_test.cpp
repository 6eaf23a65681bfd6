// The key decoder on byte sequences of xterm and the Linux console, without
// a terminal.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/keydecoder.h"

namespace {

// Every key code decoded from bytes; at the end, as after the short wait,
// an unfinished sequence is flushed. A mouse event shows as P/D/R row,col.
std::string decodeall(std::string_view bytes, bool flush = true) {
  KeyDecoder decoder;
  decoder.push(bytes);
  std::string result;
  auto add = [&](const KeyEvent& e) {
    if (!result.empty()) result += ' ';
    switch (e.kind) {
      case KeyEvent::KEY: result += std::to_string(e.code); break;
      case KeyEvent::PRESS: result += "press"; break;
      case KeyEvent::DRAG: result += "drag"; break;
      case KeyEvent::RELEASE: result += "release"; break;
      case KeyEvent::NONE: break;
    }
    if (e.kind != KeyEvent::KEY) result += std::to_string(e.row) + "," + std::to_string(e.column);
  };
  for (KeyEvent e; (e = decoder.next()).kind != KeyEvent::NONE;) add(e);
  if (flush)
    for (KeyEvent e; (e = decoder.next(true)).kind != KeyEvent::NONE;) add(e);
  return result;
}

struct Case {
  const char* bytes;
  const char* codes;
  const char* what;
};

TEST(KeyDecoder, KeysOfXtermAndTheLinuxConsole) {
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[D\x1b[C", "18432 20480 19200 19712", "normal cursor keys"},
      {"\x1bOA\x1bOB\x1bOD\x1bOC", "18432 20480 19200 19712", "application cursor keys"},
      {"\x1b[1;5A\x1b[1;2C", "18432 19712", "modifiers are ignored"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "18176 20224 18176 20224", "xterm Home and End"},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "18176 20224 18176 20224", "Linux console and rxvt Home, End"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "20992 21248 18688 20736", "Insert Delete PgUp PgDn"},
      {"\x1b[3;5~", "21248", "Ctrl-Delete is Delete"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "15104 15360 15616 15872", "xterm F1-F4"},
      {"\x1b[1;2P\x1b[11~\x1b[14~", "15104 15104 15872", "F1 with Shift, vt220 F1 and F4"},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "16128 16384 16640 16896 17152 17408", "F5-F10"},
      {"\x1b[23~\x1b[24~", "34048 34304", "F11 F12"},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "15104 15360 15616 15872 16128", "Linux console F1-F5"},
      {"\x1bOM", "13", "keypad Enter"},
      {"\r\t\x08\x7f", "13 9 8 127", "Enter Tab Backspace DEL"},
      {"\x01\x11\x13\x1a", "1 17 19 26", "Ctrl-letters"},
      {"aZ9 ~", "97 90 57 32 126", "printable characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

TEST(KeyDecoder, EscAloneOrFollowedByOtherBytes) {
  const Case cases[] = {
      {"\x1b", "27", "lone Esc, once the wait is over"},
      {"\x1b\x1b", "27 27", "two Escs"},
      {"\x1bx", "27 120", "Esc then a letter (Alt-x)"},
      {"\x1b\x1b[A", "27 18432", "Esc then an arrow"},
      {"\x1b[", "27 91", "Esc then ["},
      {"\x1bO", "27 79", "Esc then O"},
      {"\x1b[1;5", "27 91 49 59 53", "a sequence cut short gives its bytes as keys"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

TEST(KeyDecoder, UnfinishedSequenceWaitsForItsRest) {
  KeyDecoder decoder;
  decoder.push("\x1b[");
  EXPECT_EQ(decoder.next().kind, KeyEvent::NONE);
  EXPECT_TRUE(decoder.pending());
  decoder.push("3");
  EXPECT_EQ(decoder.next().kind, KeyEvent::NONE);
  decoder.push("~");
  KeyEvent e = decoder.next();
  EXPECT_EQ(e.kind, KeyEvent::KEY);
  EXPECT_EQ(e.code, 0x5300);
  EXPECT_FALSE(decoder.pending());

  decoder.push("\xe2\x95");  // half a box character
  EXPECT_EQ(decoder.next().kind, KeyEvent::NONE);
  decoder.push("\x94");
  EXPECT_EQ(decoder.next().code, 201);
}

TEST(KeyDecoder, Utf8ToCodePage437) {
  const Case cases[] = {
      {"\xc3\xa9\xc3\x87\xc2\xb1", "130 128 241", "é Ç ±"},
      {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "201 205 187", "double-line box"},
      {"\xc2\xa0", "255", "no-break space"},
      {"\xe2\x82\xac", "", "the euro sign is not in the code page"},
      {"\xe4\xb8\xad", "", "nor is a CJK character"},
      {"\xf0\x9f\x98\x80" "a", "97", "nor an emoji"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

TEST(KeyDecoder, BrokenInputGivesNoKeyAndKeepsWhatFollows) {
  const Case cases[] = {
      {"\xe9", "", "a lone Latin-1 byte"},
      {"\x80\xbfx", "120", "stray continuation bytes"},
      {"\xc3x", "120", "a lead byte cut short by a letter"},
      {"\xc0\xaf", "", "overlong slash"},
      {"\xed\xa0\x80", "", "a surrogate"},
      {"\xf5\x80\x80\x80", "", "beyond Unicode"},
      {"\xe2\x95", "", "cut at the end"},
      {"\x1b[99~\x1b[x\x1bOz", "", "unknown sequences"},
      {"\x1b[[Zq", "113", "unknown console sequence"},
      {"\x1b[12\x01", "1", "a control byte breaks a sequence"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

TEST(KeyDecoder, MouseReports) {
  const Case cases[] = {
      {"\x1b[<0;10;5M\x1b[<0;10;5m", "press5,10 release5,10", "SGR click"},
      {"\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<0;15;7m", "press5,10 drag6,12 release7,15", "SGR drag"},
      {"\x1b[<2;80;25M\x1b[<2;80;25m", "press25,80 release25,80", "right button"},
      {"\x1b[<16;3;4M", "press4,3", "with Ctrl"},
      {"\x1b[<64;5;5M\x1b[<65;5;5M", "", "wheel"},
      {"\x1b[<35;9;9M", "", "motion without a button"},
      {"\x1b[<0;300;2M", "press2,300", "wide terminal"},
      {"\x1b[M **\x1b[M#**", "press10,10 release10,10", "X10 press and release"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

TEST(KeyDecoder, LongGarbageNeverWaitsForever) {
  std::string endless = "\x1b[" + std::string(100, '1');
  EXPECT_EQ(decodeall(endless, false), "");
  KeyDecoder decoder;
  decoder.push(endless);
  decoder.next();
  EXPECT_FALSE(decoder.pending());
}

// Random bytes, pushed in random pieces: no crash, and after a flush
// nothing is left waiting.
TEST(KeyDecoder, RandomBytesNeverCrashOrHang) {
  std::mt19937 random(20261222);
  const std::string alphabet = "\x1b[O<;~M012345679ABCDHFPmz\x80\xbf\xc3\xe2\xf0\xff\r\x01";
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder decoder;
    int pieces = int(random() % 6) + 1;
    for (int p = 0; p < pieces; ++p) {
      std::string bytes;
      for (int n = int(random() % 12); n > 0; --n) bytes += alphabet[random() % alphabet.size()];
      decoder.push(bytes);
      for (int guard = 0; decoder.next().kind != KeyEvent::NONE; ++guard) ASSERT_LT(guard, 100);
    }
    for (int guard = 0; decoder.next(true).kind != KeyEvent::NONE; ++guard) ASSERT_LT(guard, 100);
    ASSERT_FALSE(decoder.pending());
  }
}

}  // namespace
