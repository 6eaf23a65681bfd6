// The file name prompt as the user sees it: a probe program runs one prompt
// under the terminal harness in a folder of its own and shows the result.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/termharness.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

constexpr int GAVEUP = 3;  // the probe's exit code for -1

class GetfileScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"b.txt", "a.dat", "prn", "con", "PRN"}) testfiles::writefile(folder / name, "x\n");
    fs::create_directory(folder / "sub");
  }

  void start(const char* direction, const char* name, const char* pattern = "*.*") {
    startin(term, direction, name, pattern);
  }
  void startin(TermHarness& run, const char* direction, const char* name, const char* pattern = "*.*") {
    ASSERT_TRUE(run.start({GETFILEPROBE_PATH, direction, name, pattern}, {}, folder.string()));
    ASSERT_TRUE(run.waitfor("Enter file name")) << run.screen();
    ASSERT_TRUE(run.waitquiet());
  }
  // The cells of a row from a column on; rows with frame characters are not
  // byte-for-cell in UTF-8, so they are read cell by cell.
  std::string at(int row, int column, size_t width) {
    std::string text;
    for (size_t i = 0; i < width; ++i) {
      char32_t c = term.cell(row, column + int(i));
      text += c < 128 ? char(c) : '#';
    }
    return text;
  }
  std::string result(const std::string& entry) { return "RESULT 0 [" + folder.string() + "/" + entry + "]"; }
  void expectresult(const std::string& entry, TermHarness& run) {
    EXPECT_TRUE(run.waitfor(result(entry))) << run.screen();
    EXPECT_EQ(run.waitexit(), 0);
  }
  void expectresult(const std::string& entry) { expectresult(entry, term); }
  void expectgaveup(TermHarness& run) {
    EXPECT_TRUE(run.waitfor("RESULT -1 []")) << run.screen();
    EXPECT_EQ(run.waitexit(), GAVEUP);
  }
  void expectgaveup() { expectgaveup(term); }

  testfiles::ScratchFolder scratch{"getfile"};
  const fs::path folder = scratch.path();
  TermHarness term;
};

TEST_F(GetfileScreen, TextsFrameAndFieldStandWhereTheyBelong) {
  start("o", "prn");
  struct Text {
    int row, column;
    std::string text;
  };
  const std::vector<Text> texts = {
      {3, 32, "Program:"},        {3, 42, "Probe Program"},
      {5, 35, "File:"},           {5, 42, "Test file"},
      {7, 22, "Current directory:"}, {7, 42, folder.string() + "/"},
      {9, 27, "Type of file:"},   {9, 42, "output"},
      {12, 21, "Enter file name"},
      {13, 24, "or '?' to list current directory"},
      {14, 24, "or '\\' to change directories"},
      {15, 24, "or '/' to abort"},
      {17, 21, "prn" + std::string(37, ' ')},
  };
  for (const Text& t : texts) EXPECT_EQ(at(t.row, t.column, t.text.size()), t.text) << "row " << t.row;

  EXPECT_EQ(term.cell(11, 18), U'\u2554');
  EXPECT_EQ(term.cell(11, 64), U'\u2557');
  EXPECT_EQ(term.cell(18, 18), U'\u255A');
  EXPECT_EQ(term.cell(18, 64), U'\u255D');
  for (int column = 19; column <= 63; ++column) {
    EXPECT_EQ(term.cell(11, column), U'\u2550') << column;
    EXPECT_EQ(term.cell(18, column), U'\u2550') << column;
  }
  EXPECT_EQ(term.cell(11, 17), U' ');
  EXPECT_EQ(term.cell(11, 65), U' ');
  for (int row = 12; row <= 17; ++row) {
    EXPECT_EQ(term.cell(row, 18), U'\u2551') << row;
    EXPECT_EQ(term.cell(row, 64), U'\u2551') << row;
  }
  // The field is a band of 40 cells in the input colours, black on cyan.
  EXPECT_EQ(term.bg(17, 21), 6);
  EXPECT_EQ(term.bg(17, 60), 6);
  EXPECT_NE(term.bg(17, 61), 6);
  EXPECT_EQ(term.cursor(), std::make_pair(17, 21));
}

TEST_F(GetfileScreen, GivingUpWithSlashOrEsc) {
  struct Case {
    const char* name;
    const char* keys;
  } cases[] = {
      {"prn", "/\r"},   // "/" over the default leaves "/rn": still gives up
      {"", "/\r"},
      {"prn", "\x1b"},
      {"a.dat", "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TermHarness run;
    startin(run, "o", c.name);
    run.type(c.keys);
    expectgaveup(run);
  }
}

TEST_F(GetfileScreen, ListingShowsMatchingNamesAndKeepsTheQuestionMark) {
  start("o", "prn");
  term.type("?\r");
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  std::vector<std::string> listed;
  for (int row = 1; row <= 24 && !term.row(row).starts_with("Press any key"); ++row) {
    std::string line = term.row(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) listed.push_back(line);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"PRN", "a.dat", "b.txt", "con", "prn", "sub/"}));
  term.type(" ");
  ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  EXPECT_EQ(at(17, 21, 3), "?rn");
  term.type("/\r");
  expectgaveup();
}

TEST_F(GetfileScreen, ListingFollowsThePattern) {
  start("o", "prn", "*.txt");
  term.type("?\r");
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  EXPECT_TRUE(term.row(1).starts_with("b.txt "));
  EXPECT_TRUE(term.row(2).starts_with("Press any key to continue."));
}

TEST_F(GetfileScreen, LongListingPausesEachScreenful) {
  for (int i = 0; i < 30; ++i) testfiles::writefile(folder / ("n" + std::to_string(100 + i)), "");
  start("o", "prn", "n*");
  term.type("?\r");
  ASSERT_TRUE(term.waitfor("Press any key to continue.")) << term.screen();
  EXPECT_TRUE(term.row(1).starts_with("n100 "));
  EXPECT_TRUE(term.row(23).starts_with("n122 "));
  term.type(" ");
  ASSERT_TRUE(term.waitrow(1, "n123")) << term.screen();
  EXPECT_TRUE(term.waitrow(7, "n129 ")) << term.screen();
  ASSERT_TRUE(term.waitrow(8, "Press any key to continue.")) << term.screen();
  term.type(" ");
  ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
}

TEST_F(GetfileScreen, ExistingFileAsksBeforeOverwriting) {
  start("o", "prn");
  term.type("a.dat\r");
  // The question, then its answer field at column 62.
  ASSERT_TRUE(term.waitrow(20, "overwrite it? N")) << term.screen();
  EXPECT_EQ(at(20, 10, 51), "File already exsists.  Do you want to overwrite it?");
  EXPECT_EQ(term.cell(20, 62), U'N');
  term.type("n");
  // Back at the prompt with the entry as typed, and no question.
  ASSERT_TRUE(term.waitquiet());
  ASSERT_TRUE(term.waitfor("Enter file name"));
  EXPECT_EQ(at(17, 21, 6), "a.dat ");
  EXPECT_EQ(term.row(20).find("exsists"), std::string::npos) << term.screen();
  term.type("\r");
  ASSERT_TRUE(term.waitrow(20, "exsists")) << term.screen();
  term.type("\x1b");  // Esc leaves the answer at N
  ASSERT_TRUE(term.waitquiet());
  EXPECT_EQ(term.row(20).find("exsists"), std::string::npos) << term.screen();
  term.type("\r");
  ASSERT_TRUE(term.waitrow(20, "exsists")) << term.screen();
  term.type("y");
  expectresult("a.dat");
}

// Whatever holds the name is asked about: a link, one that points nowhere,
// a file the user cannot read (run as an ordinary user: root reads all).
TEST_F(GetfileScreen, AnyExistingNameAsksBeforeOverwriting) {
  fs::create_symlink(folder / "gone", folder / "dangling");
  fs::create_symlink(folder / "b.txt", folder / "link");
  testfiles::writefile(folder / "secret", "x\n");
  fs::permissions(folder / "secret", fs::perms::none);
  std::string probe = GETFILEPROBE_PATH;
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    // The probe runs as nobody, who may enter the folder but not read
    // secret; from a copy, whatever the build folder's own rights.
    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    fs::copy_file(GETFILEPROBE_PATH, bin / "getfileprobe");
    probe = (bin / "getfileprobe").string();
    fs::permissions(folder, fs::perms::all);
    fs::permissions(bin, fs::perms::all);
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    if (std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + probe + "'").c_str()) != 0)
      GTEST_SKIP() << "an ordinary user cannot run programs in " << folder;
  }
  for (const char* name : {"dangling", "link", "secret"}) {
    SCOPED_TRACE(name);
    TermHarness run;
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {probe, "o", name, "*.*"});
    ASSERT_TRUE(run.start(argv, {}, folder.string()));
    ASSERT_TRUE(run.waitfor("Enter file name")) << run.screen();
    ASSERT_TRUE(run.waitquiet());
    run.type("\r");
    EXPECT_TRUE(run.waitrow(20, "overwrite it? N")) << run.screen();
    run.type("y");
    expectresult(name, run);
  }
}

TEST_F(GetfileScreen, DeviceNamesNeedNoConfirmationOnlyInLowerCase) {
  start("o", "prn");
  term.type("\r");
  expectresult("prn");

  TermHarness console;
  startin(console, "o", "con");
  console.type("\r");
  expectresult("con", console);

  // Any other spelling is an ordinary name: "PRN" exists, so it is asked.
  TermHarness upper;
  startin(upper, "o", "PRN");
  upper.type("\r");
  EXPECT_TRUE(upper.waitrow(20, "exsists")) << upper.screen();
}

TEST_F(GetfileScreen, MissingInputFileIsReportedOnce) {
  start("i", "nofile");
  term.type("\r");
  ASSERT_TRUE(term.waitrow(20, "File does not exist")) << term.screen();
  EXPECT_EQ(at(20, 10, 19), "File does not exist");
  EXPECT_EQ(term.fg(20, 10), 1);  // red: the alert colours
  EXPECT_EQ(term.fg(17, 21), 0);  // the field is back in the input colours
  // A listing draws the prompt again: the message is gone.
  term.type("?\r");
  ASSERT_TRUE(term.waitfor("Press any key to continue."));
  term.type(" ");
  ASSERT_TRUE(term.waitfor("Enter file name"));
  ASSERT_TRUE(term.waitquiet());
  EXPECT_EQ(term.row(20).find("File does not exist"), std::string::npos) << term.screen();
  term.type("b.txt \r");  // the blank covers the last letter of "nofile"
  expectresult("b.txt");
}

TEST_F(GetfileScreen, ChecksByDirection) {
  struct Case {
    const char* direction;
    const char* entry;
    bool accepted;
  } cases[] = {
      {"i", "b.txt", true}, {"i", "nofile", false}, {"w", "*.c", true},
      {"w", "nofile", false}, {"w", "b.txt", true}, {"?", "nofile", true},
      {"?", "b.txt", true}, {"o", "newfile", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + c.entry);
    TermHarness run;
    startin(run, c.direction, c.entry);
    run.type("\r");
    if (c.accepted) {
      expectresult(c.entry, run);
    } else {
      EXPECT_TRUE(run.waitrow(20, "File does not exist")) << run.screen();
    }
  }
}

TEST_F(GetfileScreen, NamedPipeExistsWithoutWaitingForAWriter) {
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  start("i", "pipe");
  term.type("\r");
  expectresult("pipe");
}

TEST_F(GetfileScreen, DirectoryChangeMovesTheNextDrawing) {
  start("o", "prn");
  term.type("\\\r");
  ASSERT_TRUE(term.waitfor("Enter the new directory")) << term.screen();
  term.type("sub\r");
  ASSERT_TRUE(term.waitrow(7, folder.string() + "/sub/")) << term.screen();
  ASSERT_TRUE(term.waitfor("Enter file name"));
  ASSERT_TRUE(term.waitquiet());

  // Esc on the directory screen keeps the directory.
  term.type("\\\r");
  ASSERT_TRUE(term.waitfor("Enter the new directory"));
  term.type("\x1b");
  ASSERT_TRUE(term.waitfor("Enter file name"));
  ASSERT_TRUE(term.waitquiet());
  EXPECT_TRUE(term.row(7).find(folder.string() + "/sub/") != std::string::npos) << term.screen();

  // A directory that cannot be entered: a message on the next drawing.
  term.type("\\\r");
  ASSERT_TRUE(term.waitfor("Enter the new directory"));
  term.type("nosuch\r");
  ASSERT_TRUE(term.waitrow(20, "Can't change to nosuch: No such file or directory")) << term.screen();
  EXPECT_TRUE(term.row(7).find(folder.string() + "/sub/") != std::string::npos);

  term.type("report\r");
  expectresult("sub/report");
}

// Enter on the empty field of the directory screen keeps the directory and
// brings no message.
TEST_F(GetfileScreen, EmptyDirectoryAnswerKeepsTheDirectoryWithoutAMessage) {
  start("o", "prn");
  term.type("\\\r");
  ASSERT_TRUE(term.waitfor("Enter the new directory")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  term.type("\r");
  ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  EXPECT_EQ(at(7, 42, folder.string().size() + 1), folder.string() + "/") << term.screen();
  EXPECT_EQ(term.row(20), std::string(80, ' ')) << term.screen();
  term.type("report\r");
  expectresult("report");
}

// A directory text of up to 80 characters shows whole, from column 42 on
// into the next row; one of 81 shows "..." and its last 77 characters.
TEST_F(GetfileScreen, DirectoryOfEightyCharactersShowsWhole) {
  struct Row {
    size_t length;  // of the directory text, with its "/"
    bool whole;
  } rows[] = {{80, true}, {81, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.length) + " characters");
    const size_t base = folder.string().size() + 1;
    ASSERT_LT(base, r.length - 1);
    const fs::path deep = folder / std::string(r.length - 1 - base, 'd');
    fs::create_directories(deep);
    const std::string directory = deep.string() + "/";
    ASSERT_EQ(directory.size(), r.length);
    const std::string shown = r.whole ? directory : "..." + directory.substr(directory.size() - 77);

    TermHarness run;
    ASSERT_TRUE(run.start({GETFILEPROBE_PATH, "o", "prn", "*.*"}, {}, deep.string()));
    ASSERT_TRUE(run.waitfor("Enter file name")) << run.screen();
    ASSERT_TRUE(run.waitquiet());
    EXPECT_EQ(run.row(7).substr(41), shown.substr(0, 39)) << run.screen();
    EXPECT_EQ(run.row(8).substr(0, shown.size() - 39), shown.substr(39)) << run.screen();
    EXPECT_EQ(run.row(9).find("Type of file:"), 26u);
    run.type("/\r");
    expectgaveup(run);
  }
}

// A directory text longer than the line shows its end; a name that would
// not fit the caller's buffer is refused rather than cut.
TEST_F(GetfileScreen, LongDirectoryShowsItsEndAndRefusesANameTooLongToReturn) {
  fs::path deep = folder / std::string(60, 'd') / std::string(30, 'e');
  fs::create_directories(deep);
  ASSERT_TRUE(term.start({GETFILEPROBE_PATH, "o", "prn", "*.*"}, {}, deep.string()));
  ASSERT_TRUE(term.waitfor("Enter file name")) << term.screen();
  ASSERT_TRUE(term.waitquiet());
  std::string shown = deep.string() + "/";
  shown = "..." + shown.substr(shown.size() - 77);
  EXPECT_EQ(at(7, 42, 39), shown.substr(0, 39));
  EXPECT_EQ(at(8, 1, 41), shown.substr(39));
  EXPECT_EQ(term.row(9).find("Type of file:"), 26u);

  const size_t directory = deep.string().size() + 1;
  ASSERT_GT(directory, 80u);
  ASSERT_LT(directory, 120u);
  const std::string name(121 - directory, 'n');  // one over the 120 characters a buffer holds
  term.type(name + "\r");
  ASSERT_TRUE(term.waitrow(20, "Name too long: change to a shorter directory first")) << term.screen();
  term.type("/\r");
  expectgaveup();
}

TEST_F(GetfileScreen, InvalidDirectionEndsBeforeDrawing) {
  ASSERT_TRUE(term.start({GETFILEPROBE_PATH, "x", "prn", "*.*"}, {}, folder.string()));
  EXPECT_EQ(term.waitexit(), 1);
  EXPECT_EQ(term.output().find("Program:"), std::string::npos);
  EXPECT_NE(term.output().find("GETFILE:  Invalid direction:  x\r\n"), std::string::npos) << term.output();
}

}  // namespace
