// The screen model shows what a terminal fed every byte would show, however
// much of the output it skips: each case feeds the same chunks to the model
// and to a plain libvterm screen and compares every cell.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "console/screenmodel.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

// A terminal fed everything, set up as the model sets itself up.
class Reference {
 public:
  Reference() : vt_(vterm_new(ROWS, COLUMNS), vterm_free) {
    // Must come before the first bytes: without UTF-8 mode the three bytes of a box character
    // would not be read as one.
    vterm_set_utf8(vt_.get(), 1);
    vterm_screen_reset(vterm_obtain_screen(vt_.get()), 1);
    // Sets newline mode, in which a line feed also returns to column 1. The texts end lines with a
    // bare \n and would otherwise run down the screen in steps.
    feed("\x1b[20h");
  }
  void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  int cell(int row, int column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vterm_obtain_screen(vt_.get()), VTermPos{row, column}, &cell);
    const uint32_t c = cell.chars[0];
    // 0 is an empty cell and 0xFFFFFFFF the right half of a wide character; both count as a blank.
    if (c == 0 || c == 0xFFFFFFFF) return 32;
    const int code = cp437fromunicode(char32_t(c));
    return code < 0 ? 0 : code;
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
};

// One chunk of output; read asks for the screen to be compared after it.
struct Chunk {
  std::string bytes;
  bool read = false;
};

// Without a reference the rows come from the model, which is one shared screen and has no object
// to pass.
std::string screenof(Reference* reference) {
  std::string rows;
  for (int r = 0; r < ROWS; ++r) {
    for (int c = 0; c < COLUMNS; ++c) rows += char(reference ? reference->cell(r, c) : screenmodelchar(r, c));
    rows += '\n';
  }
  return rows;
}

// Feeds the chunks to both, comparing the screens at every read and at the end.
void expectsamescreens(const std::vector<Chunk>& chunks) {
  // The model's screen is shared by all cases, so the state of the last one would carry over
  // without this; the reference starts new by itself.
  screenmodelreset();
  Reference reference;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    screenmodelfeed(chunks[i].bytes);
    reference.feed(chunks[i].bytes);
    if (chunks[i].read) {
      ASSERT_EQ(screenof(nullptr), screenof(&reference)) << "after chunk " << i;
    }
  }
  EXPECT_EQ(screenof(nullptr), screenof(&reference)) << "at the end";
}

std::string reportlines(int count, int width = 40) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string line = "   Task:  line " + std::to_string(i) + " ";
    while (int(line.size()) < width + i % 7) line += char('a' + i % 26);
    text += line + "\n";
  }
  return text;
}

// The report's lines in blocks, as the due-date report writes them.
std::vector<Chunk> inblocks(const std::string& text, std::size_t block) {
  std::vector<Chunk> chunks;
  // Cuts at fixed byte counts, wherever lines end, and substr shortens the last block. block must
  // be above 0, or at would stand still.
  for (std::size_t at = 0; at < text.size(); at += block) chunks.push_back({text.substr(at, block)});
  return chunks;
}

// Erasing leaves the cursor where it is, so the home has to follow as a sequence of its own.
const std::string cls = "\x1b[32;40m\x1b[2J\x1b[H";
const std::string menu = "\x1b[6;26HDUEBOOK PROGRAM\x1b[8;29HMain Menu\x1b[20;17HEnter the number:";

std::vector<Chunk> join(std::initializer_list<std::vector<Chunk>> parts) {
  std::vector<Chunk> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Case {
  const char* name;
  std::vector<Chunk> chunks;
};

std::vector<Case> cases() {
  const std::string longreport = reportlines(6000);
  return {
      {"a long report, then a cleared screen and a menu",
       join({{{"DUEBOOK, Version 2.21.\n"}}, inblocks(longreport, 64 * 1024),
             {{"\nPress any key to continue", true}, {"\x1b[?25l"}, {cls}, {menu, true}}})},
      {"a long report read at its end, in small writes", join({inblocks(longreport, 333), {{"", true}}})},
      {"lines that wrap, lines of exactly 80 and empty lines",
       inblocks([] {
         // The lengths go round in fives: 80 fills a row exactly and must not add an empty one, 0
         // is an empty line, 170 takes three rows (80 + 80 + 10), and two lines have 12.
         std::string text;
         for (int i = 0; i < 3000; ++i)
           text += std::string(std::size_t(i % 5 == 0 ? 80 : i % 5 == 1 ? 0 : i % 5 == 2 ? 170 : 12), char('A' + i % 26)) + "\n";
         return text + "tail without a line end";
       }(), 70000)},
      {"fewer lines than the screen after a long run", join({inblocks(reportlines(30000), 1 << 16), {{"\x1b[5;5Hxyz"}, {reportlines(10), true}}})},
      {"exactly 49 and 50 line ends",
       {{reportlines(49), true}, {cls}, {reportlines(50), true}, {cls}, {reportlines(48)}}},
      {"old text on the bottom row is kept until it has scrolled out",
       {{"\x1b[25;1H" + std::string(70, 'Y') + "\x1b[H"}, {reportlines(24, 1)}, {reportlines(24, 1)}, {"c", true}}},
      {"colours changed within a report before the clear",
       join({inblocks(reportlines(2000), 5000), {{"\x1b[31;44m"}, {reportlines(2000)}, {cls}, {"after the clear"}}})},
      {"a clear without the home keeps the cursor where the text left it",
       join({inblocks(reportlines(2000), 5000), {{"\x1b[2J"}, {"here", true}}})},
      {"a saved cursor is restored after the clear",
       join({{{"\x1b[10;10Hmoved on\x1b" "7"}}, inblocks(reportlines(3000), 40000), {{cls}, {"\x1b" "8restored", true}}})},
      {"a shifted character set carries over the clear",
       join({{{"\x1b)0\x0e"}}, inblocks(reportlines(3000), 40000), {{cls}, {"lqqk"}, {"\x0f" "back", true}}})},
      {"a clear and home cut across writes",
       join({inblocks(reportlines(3000), 40000), {{"\x1b[2"}, {"J\x1b"}, {"[H"}, {"top", true}}})},
      {"a sequence cut at the end of a long run",
       join({inblocks(reportlines(3000), 40000), {{"\x1b[12;3"}, {"0Hmid"}, {reportlines(3000)}, {"\x1b[1;1Hhome", true}}})},
      {"box characters and code page text",
       join({inblocks([] {
               std::string text;
               // The 13 bytes before the number take 8 cells, so bytes and columns differ. All
               // 3000 lines come to 52890 bytes, which fit in one chunk of 65536.
               for (int i = 0; i < 3000; ++i) text += "\xe2\x95\x94\xe2\x95\x90 caf\xc3\xa9 " + std::to_string(i) + "\n";
               return text;
             }(), 65536),
             {{"", true}}})},
      {"reads in between keep the model right",
       {{reportlines(100), true}, {cls}, {menu, true}, {reportlines(5000), true}, {"\x1b[3;3Hx", true}, {cls}}},
  };
}

TEST(ScreenModelTest, ShowsWhatATerminalFedEveryByteShows) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    expectsamescreens(c.chunks);
  }
}

// A seeded mix of what the screens write: text, line ends, cursor moves,
// colours, erases of lines and of the screen, long runs, cut anywhere.
TEST(ScreenModelTest, AnyMixOfOutputShowsAsOnATerminal) {
  // The state of this xorshift generator must not be 0, or it would stay 0. It runs on through the
  // rounds, so a later round can't be repeated without those before it.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  const auto below = [&state](uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Gives 0 to n - 1; n must not be 0.
    return int(state % n);
  };
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string stream;
    for (int piece = 0; piece < 200; ++piece) {
      switch (below(9)) {
        case 0: stream += cls; break;
        case 1: stream += "\x1b[2J"; break;
        case 2: stream += "\x1b[" + std::to_string(1 + below(25)) + ";" + std::to_string(1 + below(80)) + "H"; break;
        case 3: stream += below(2) ? "\x1b[31;40m" : "\x1b[30;46m"; break;
        case 4: stream += below(2) ? "\x1b[K" : "\x1b[2@"; break;
        // One time in three a run of 500 to 3499 lines, otherwise 0 to 29. Widths reach 119, and i
        // % 7 adds up to 6, so some lines wrap past column 80.
        case 5: stream += reportlines(below(3) == 0 ? 500 + below(3000) : below(30), below(120)); break;
        case 6: stream += std::string(std::size_t(below(200)), char('a' + below(26))); break;
        case 7: stream += "\n\r\b\t"; break;
        default: stream += "\xe2\x95\x91 text \n"; break;
      }
    }
    std::vector<Chunk> chunks;
    for (std::size_t at = 0; at < stream.size();) {
      // At least 1, so the loop moves on. About one chunk in four may have up to 100000 bytes, the
      // others at most 50, and a cut can fall inside an escape sequence or a character.
      const std::size_t size = std::size_t(1 + below(below(4) == 0 ? 100000 : 50));
      chunks.push_back({stream.substr(at, size), below(40) == 0});
      at += size;
    }
    expectsamescreens(chunks);
    // The ASSERT inside ended just that call; without this the later rounds would run on and bury
    // the first difference.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
