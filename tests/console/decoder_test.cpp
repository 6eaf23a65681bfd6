// The key decoder on byte sequences of xterm and the Linux console, without
// a terminal.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/keydecoder.h"
#include "console/keycodes.h"

namespace {

// A key without a character by its name, as console/keycodes.h names it;
// any other code as its number.
std::string keyname(KeyCode code) {
  struct Named {
    KeyCode code;
    const char* name;
  };
  static constexpr Named named[] = {
      {KEY_UP, "Up"},         {KEY_DOWN, "Down"},   {KEY_LEFT, "Left"},     {KEY_RIGHT, "Right"},
      {KEY_DELETE, "Delete"}, {KEY_HOME, "Home"},   {KEY_END, "End"},       {KEY_PGUP, "PgUp"},
      {KEY_PGDN, "PgDn"},     {KEY_INSERT, "Insert"}, {KEY_F11, "F11"},     {KEY_F12, "F12"},
      {KEY_CTRLEND, "Ctrl-End"},
  };
  for (const Named& n : named)
    if (n.code == code) return n.name;
  // F1 to F10 lie 256 apart, so KEY_F1 + 4 * 256 gives 4 + 1 and the name F5. F11 and F12 are
  // outside this row and come from the table.
  if (code >= KEY_F1 && code <= KEY_F1 + 9 * 256 && code % 256 == 0) return "F" + std::to_string((code - KEY_F1) / 256 + 1);
  return std::to_string(code);
}

// Every key code decoded from bytes pushed in pieces (as reads give
// them); at the end, as after the short wait, an unfinished sequence is
// flushed. A mouse event shows as press/drag/release row,col.
std::string decodepieces(const std::vector<std::string_view>& pieces, bool flush = true) {
  KeyDecoder decoder;
  std::string result;
  auto add = [&](const KeyEvent& e) {
    if (!result.empty()) result += ' ';
    switch (e.kind) {
      case KeyEvent::KEY: result += keyname(e.code); break;
      case KeyEvent::PRESS: result += "press"; break;
      case KeyEvent::DRAG: result += "drag"; break;
      case KeyEvent::RELEASE: result += "release"; break;
      // A bell has no position, so it returns before the row and column are added.
      case KeyEvent::BELL: result += "bell"; return;
      case KeyEvent::NONE: break;
    }
    if (e.kind != KeyEvent::KEY) result += std::to_string(e.row) + "," + std::to_string(e.column);
  };
  for (std::string_view piece : pieces) {
    decoder.push(piece);
    // Takes out all finished events before the next piece goes in; without that the pieces would
    // join in the decoder and a cut would test nothing.
    for (KeyEvent e; (e = decoder.next()).kind != KeyEvent::NONE;) add(e);
  }
  // next(true) says that the wait is over: a lone Esc then counts as the key 27, where next()
  // holds it back.
  if (flush)
    for (KeyEvent e; (e = decoder.next(true)).kind != KeyEvent::NONE;) add(e);
  // No expected text holds these words, so a case fails if the decoder still keeps bytes after the
  // flush.
  if (flush && decoder.pending()) result += " (still pending)";
  return result;
}

std::string decodeall(std::string_view bytes, bool flush = true) { return decodepieces({bytes}, flush); }

// bytes ends at its first zero byte, so a NUL can't be put in these tables. codes has the events
// separated by blanks and is empty where none may come.
struct Case {
  const char* bytes;
  const char* codes;
  const char* what;
};

// The number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4, so 5, 6 and 7 all contain
// Ctrl. It turns End into Ctrl-End; other keys, such as Delete in 3;5~, drop it.
TEST(KeyDecoder, KeysOfXtermAndTheLinuxConsole) {
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[D\x1b[C", "Up Down Left Right", "normal cursor keys"},
      {"\x1bOA\x1bOB\x1bOD\x1bOC", "Up Down Left Right", "application cursor keys"},
      {"\x1b[1;5A\x1b[1;2C", "Up Right", "modifiers are ignored"},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End", "xterm Home and End"},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "Home End Home End", "Linux console and rxvt Home, End"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "Insert Delete PgUp PgDn", "Insert Delete PgUp PgDn"},
      {"\x1b[3;5~", "Delete", "Ctrl-Delete is Delete"},
      {"\x1b[1;5F", "Ctrl-End", "xterm and VTE Ctrl-End"},
      {"\x1b[1;6F\x1b[1;7F", "Ctrl-End Ctrl-End", "Ctrl-End with Shift or Alt as well"},
      {"\x1b[4;5~\x1b[8;5~\x1b[8^", "Ctrl-End Ctrl-End Ctrl-End", "Ctrl-End as vt220 and rxvt keys"},
      {"\x1b[1;2F\x1b[1;3F\x1bOF\x1b[4~", "End End End End", "End with Shift or Alt is End"},
      {"\x1b[1;5H\x1b[7^\x1b[2;5~", "Home Home Insert", "Ctrl-Home and Ctrl-Insert are Home and Insert"},
      {"\x1b[5F", "", "End's parameters are none or 1;modifiers"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4", "xterm F1-F4"},
      {"\x1b[1;2P\x1b[11~\x1b[14~", "F1 F1 F4", "F1 with Shift, vt220 F1 and F4"},
      {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "F5 F6 F7 F8 F9 F10", "F5-F10"},
      {"\x1b[23~\x1b[24~", "F11 F12", "F11 F12"},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "F1 F2 F3 F4 F5", "Linux console F1-F5"},
      {"\x1bOM", "13", "keypad Enter"},
      {"\r\t\x08\x7f", "13 9 8 127", "Enter Tab Backspace DEL"},
      {"\x01\x11\x13\x1a", "1 17 19 26", "Ctrl-letters"},
      {"aZ9 ~", "97 90 57 32 126", "printable characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

// Esc is both a key and the start of sequences, and the end of the wait tells which. A sequence
// cut short within its parameters is dropped whole: ESC [ 1 ; 5 gives neither 27 nor the
// characters after it.
TEST(KeyDecoder, EscAloneOrFollowedByOtherBytes) {
  const Case cases[] = {
      {"\x1b", "27", "lone Esc, once the wait is over"},
      {"\x1b\x1b", "27 27", "two Escs"},
      {"\x1b\x1b[A", "27 Up", "Esc then an arrow"},
      {"\x1b[1;5", "", "a sequence cut short gives no key"},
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
  // The lead byte E2 announces three bytes, so the decoder holds two and waits; the third
  // completes U+2554, which is 201 in the code page.
  EXPECT_EQ(decoder.next().kind, KeyEvent::NONE);
  decoder.push("\x94");
  EXPECT_EQ(decoder.next().code, 201);
}

TEST(KeyDecoder, Utf8ToCodePage437) {
  // A whole character that the code page lacks rings the bell once, not once a byte. The literal
  // before a is split because \x80a would be read as one hex escape.
  const Case cases[] = {
      {"\xc3\xa9\xc3\x87\xc2\xb1", "130 128 241", "é Ç ±"},
      {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97", "201 205 187", "double-line box"},
      {"\xc2\xa0", "255", "no-break space"},
      {"\xe2\x82\xac", "bell", "the euro sign is not in the code page"},
      {"\xe4\xb8\xad", "bell", "nor is a CJK character"},
      {"\xf0\x9f\x98\x80" "a", "bell 97", "nor an emoji"},
      {"\xc2\x9b", "", "a C1 control is no character"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

// Broken bytes are dropped without a bell. C0 AF would spell a slash in two bytes, ED A0 80 is the
// surrogate U+D800, and F5 80 80 80 would be 0x140000, above U+10FFFF. A byte that breaks a
// character off, such as x after C3, is still a key.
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

// SGR reports give button;column;row while the results show row,column, so 10;5 reads 5,10. A
// final m is a release, 32 marks motion and 64 the wheel; 35 is 32 + 3, motion with no button
// held, and gives nothing.
TEST(KeyDecoder, MouseReports) {
  // In the X10 form each value is a byte with 32 added: * is 42 and so 10, the blank is button 0,
  // and # is 35, so 3, a release.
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
  decoder.next(true);  // the short wait for its end is over
  EXPECT_FALSE(decoder.pending());
  // Had the old sequence stayed open, these would be taken as more of its parameters and its final
  // letter.
  decoder.push("12a");
  EXPECT_EQ(decoder.next().code, '1') << "keys after the wait are keys again";
}

// The codes are PC scan codes times 256: x has 45, and 45 * 256 = 11520. Upper and lower case, and
// 1 and !, share a key and so a code.
TEST(KeyDecoder, EscAndACharacterAtOnceIsAnAltKey) {
  // The characters [ O P and ] also start sequences, so their Alt keys come out when nothing
  // fitting follows: the digit in ESC O 1 can't end such a sequence, which gives Alt-O and then
  // 49.
  const Case cases[] = {
      {"\x1bx", "11520", "Alt-x"},
      {"\x1b" "E\x1b" "e", "4608 4608", "Alt-E, either case"},
      {"\x1b" "1\x1b" "0\x1b" "=\x1b!", "30720 33024 33536 30720", "the number row"},
      {"\x1b[", "6656", "Alt-[ once nothing follows"},
      {"\x1bO", "6144", "Alt-O once nothing follows"},
      {"\x1bP", "6400", "Alt-P once nothing follows"},
      {"\x1b]", "6912", "Alt-] once nothing follows"},
      {"\x1bO1", "6144 49", "Alt-O then a digit"},
      {"\x1b\r\x1b\t\x1b\x7f", "7168 42240 3584", "Alt-Enter Alt-Tab Alt-Backspace"},
      {"\x1b\x05", "4608", "Alt with Ctrl-E"},
      {"\x1b\xc3\xa9", "bell", "Alt with a character the PC has no code for"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

TEST(KeyDecoder, ControlStringsAreConsumedWhole) {
  // Were so long a sequence given up halfway, its remaining digits would come out as keys 49.
  const std::string longcsi = "\x1b[" + std::string(398, '1') + "m";
  // longcsi has to outlive this table, which holds just its c_str() pointer.
  const Case cases[] = {
      {"\x1b]0;title\x07" "e", "101", "OSC ended by BEL"},
      {"\x1b]2;a title\x1b\\" "e", "101", "OSC ended by ST"},
      {"\x1bPq#0;2;0;0;0\x1b\\" "a", "97", "DCS"},
      {"\x1b_Gi=1;OK\x1b\\" "a", "97", "APC"},
      {"\x1b^private\x1b\\" "a", "97", "PM"},
      {"\x1b]0;title\x1b[A", "Up", "an Esc ends a string and starts a key"},
      {longcsi.c_str(), "", "a 400-byte CSI"},
      {"\x1b[200~pasted\x1b[201~", "112 97 115 116 101 100", "bracketed paste markers"},
      {"\x1b[?1;2c\x1b[12;40R", "", "terminal replies"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeall(c.bytes), c.codes) << c.what;
}

// However the bytes are cut into two reads, the events are the same as
// when they come in one.
TEST(KeyDecoder, EverySequenceSplitInTwoGivesTheSameKeys) {
  const std::string longcsi = "\x1b[" + std::string(398, '1') + "m";
  const std::vector<std::string> inputs = {
      "\x1b]0;title\x07" "e", "\x1b]2;a title\x1b\\" "e", "\x1bPq#0;2\x1b\\" "a", "\x1b_Gi=1\x1b\\" "a",
      "\x1b^pm\x1b\\" "a",    longcsi + "x",          "\x1b[200~ab\x1b[201~",
      "\x1bx\x1b" "E",          "\x1b[<0;10;5M\x1b[<0;10;5m", "\x1b[[A\x1b[24~\x1bOP",
      "\xe2\x95\x94\xe2\x82\xac", "\x1b\x1b[A",
  };
  for (const std::string& bytes : inputs) {
    const std::string whole = decodeall(bytes);
    // A decoder that dropped everything would also give the same result for each cut, so an empty
    // text would prove little.
    EXPECT_NE(whole, "") << bytes;
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      const std::string_view view(bytes);
      // The flush comes after the last piece and not at the cut, so a cut right after Esc isn't
      // taken for a lone Esc.
      EXPECT_EQ(decodepieces({view.substr(0, cut), view.substr(cut)}), whole) << bytes << " cut at " << cut;
    }
  }
}

}  // namespace
