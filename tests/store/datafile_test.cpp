// The data file: what the loader takes, reports and skips, and what the
// save writes, byte for byte, with project.bak after each save.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "store/fileread.h"
#include "store/recordformat.h"
#include "store/fileops.h"
#include "tests/store/storetest.h"

namespace {

using namespace storetest;

const std::string U = "        ";

// A date record with only a current date due, and flags.
std::string daterecord(const std::string& curdue, const char* flags = "00") {
  return "d" + U + U + curdue + U + U + flags;
}
// Its line in dump().
std::string taskline(const std::string& curdue, const std::string& description = "",
                     const std::string& waitingfor = "", const char* flags = "0 0") {
  return curdue + "|" + U + "|" + U + "|" + curdue + "|" + U + "|" + U + "|" + flags + "|" + description + "|" +
         waitingfor + "\n";
}
std::string skip(const std::string& message, const std::string& record) {
  return message + record + "\nRecord skipped.\n\n";
}
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class DataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.usefordata();
    changed = 0;
  }
  void TearDown() override {
    clearprojects();
    changed = 0;
  }

  // Loads the bytes as project.dat; gives what was written to standard
  // output. One key is ready for a wait; keysleft tells whether it is left.
  std::string load(const std::string& bytes) {
    writefile(folder / "project.dat", bytes);
    return loadasis();
  }
  std::string loadasis() {
    Keys keys("x");
    Capture out;
    loaddata();
    std::string text = out.text();
    keysleft = keys.unread();
    return text;
  }
  std::string save(int expected = 1) {
    Capture out;
    EXPECT_EQ(savedata(), expected);
    return aftercls(out.text());
  }
  std::string dat() { return readfile(folder / "project.dat"); }
  std::string bak() { return readfile(folder / "project.bak"); }
  bool exists(const char* name) { return fs::exists(folder / name); }

  ScratchFolder folder;
  std::size_t keysleft = 0;
};

TEST_F(DataFile, ValidFileLoadsSilentlyAndAnImmediateSaveWritesNothing) {
  EXPECT_EQ(load(fixture("valid.dat")), "");
  EXPECT_EQ(keysleft, 1u) << "a key was awaited";
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(dump(),
            "h Garden\n"
            "89/11/20|89/11/05|" + U + "|89/11/20|89/11/01|" + U + "|0 1|Order seeds|Catalogue\n"
            "89/12/15|" + U + "|" + U + "|89/12/15|89/11/01|89/11/30|1 0|Dig the beds|\n"
            "h House\n"
            "89/10/01|" + U + "|89/10/01|89/10/01|" + U + "|" + U + "|0 0||\n" +
            taskline("99/12/20", "Year end", "Builder") + taskline("00/01/05", "New year") +
            "h Empty project\n");

  EXPECT_EQ(save(), "No updates were done \n");
  EXPECT_EQ(dat(), fixture("valid.dat"));
  EXPECT_FALSE(exists("project.tmp"));
  EXPECT_FALSE(exists("project.bak"));
}

struct BadCase {
  const char* name;
  std::string file;
  std::string reports;  // empty: the file loads silently
  std::string records;
};

std::vector<BadCase> badcases() {
  const std::string d1 = daterecord("89/01/01");
  const std::string d2 = daterecord("89/02/01");
  return {
      {"EmptyLineBlankAndCapitalH", "hP\n\n hQ\nHR\n" + d1 + "\n",
       skip("Invalid record type\n", "") + skip("Invalid record type\n", " hQ") + skip("Invalid record type\n", "HR"),
       "h P\n" + taskline("89/01/01")},
      {"DateBeforeFirstProject", d1 + "\nhP\n", skip("Date record sfound before first project\n", d1), "h P\n"},
      {"DateOf42IsShort43Taken44OnIgnored", "hP\n" + d1.substr(0, 42) + "\n" + d1 + "\n" + d2 + "XYZ\n",
       skip("Date record is too short\n", d1.substr(0, 42)), "h P\n" + taskline("89/01/01") + taskline("89/02/01")},
      {"TextsBeforeFirstProject", "tT\nwW\nhP\n",
       skip("Task record found before first project record\n", "tT") +
           skip("Wait record found before first project record\n", "wW"),
       "h P\n"},
      {"TextsAfterHeaderBeforeDateEvenAfterEarlierTasks", "hA\n" + d1 + "\nhB\ntOrphan\nwOrphan\n" + d2 + "\n",
       skip("Task record found with no corresponding Date Record\n", "tOrphan") +
           skip("Wait record found with no corresponding Date Record\n", "wOrphan"),
       "h A\n" + taskline("89/01/01") + "h B\n" + taskline("89/02/01")},
      {"TextAfterSkippedDateGoesToLastTakenTask", "hA\n" + d1 + "\ntFirst\n" + d2.substr(0, 20) + "\ntSecond\n",
       skip("Date record is too short\n", d2.substr(0, 20)), "h A\n" + taskline("89/01/01", "Second")},
      {"TextAfterSkippedDateWithNoTaskBefore", "hA\n" + d1.substr(0, 10) + "\ntX\n",
       skip("Date record is too short\n", d1.substr(0, 10)) +
           skip("Task record found with no corresponding Date Record\n", "tX"),
       "h A\n"},
      {"SecondTextReplacesFirst", "hA\n" + d1 + "\ntOne\ntTwo\nwW1\nwW2\n", "", "h A\n" + taskline("89/01/01", "Two", "W2")},
      {"LongNameKeeps39LongTextsKeep59",
       "h" + std::string(39, 'n') + "CUT\n" + d1 + "\nt" + std::string(59, 'd') + "CUT\nw" + std::string(59, 'w') + "CUT\n",
       "", "h " + std::string(39, 'n') + "\n" + taskline("89/01/01", std::string(59, 'd'), std::string(59, 'w'))},
      {"FlagsAreDigitCodes", "hA\n" + daterecord("89/01/01", "10") + "\n" + daterecord("89/01/02", "07") + "\n", "",
       "h A\n" + taskline("89/01/01", "", "", "1 0") + taskline("89/01/02", "", "", "0 7")},
      {"PercentAndHighBytesShownAsRead", "hA\nx%s%d\xc8\n", skip("Invalid record type\n", "x%s%d\xc8"), "h A\n"},
  };
}

// What the loader writes after its reports: the key prompt and the wait.
std::string trailer(const std::string& reports) {
  return reports.empty() ? "" : reports + "Press any key to continue." + hidecursor;
}
// conwrite shows bytes 128-255 as code page 437 in UTF-8.
std::string shown(std::string text) {
  const std::size_t at = text.find('\xc8');
  if (at != std::string::npos) text.replace(at, 1, "\u255a");
  return text;
}

TEST_F(DataFile, BadRecordsAreReportedAndSkippedWithLfAndCrLf) {
  for (const BadCase& c : badcases()) {
    for (bool withcrlf : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withcrlf ? " (CR LF)" : " (LF)"));
      EXPECT_EQ(load(withcrlf ? crlf(c.file) : c.file), shown(trailer(c.reports)));
      EXPECT_EQ(dump(), c.records);
      EXPECT_EQ(changed, c.reports.empty() ? 0 : 1);
      EXPECT_EQ(keysleft, c.reports.empty() ? 1u : 0u);
    }
  }
}

TEST_F(DataFile, CrLfFileLoadsExactlyAsLf) {
  load(fixture("valid.dat"));
  const std::string withlf = dump();
  EXPECT_EQ(load(crlf(fixture("valid.dat"))), "");
  EXPECT_EQ(dump(), withlf);
  EXPECT_EQ(changed, 0);
}

// One read takes at most 179 characters; the rest of a longer line is read
// as a record of its own. The line end counts as one character either way.
TEST_F(DataFile, LongLinesAreReadIn179CharacterPieces) {
  const std::string d1 = daterecord("89/01/01");
  for (bool withcrlf : {false, true}) {
    SCOPED_TRACE(withcrlf ? "CR LF" : "LF");
    // 178 characters and the line end: one record.
    const std::string whole = "t" + std::string(177, 'a');
    // 179 + 5: the piece after the first 179 characters is a wait record.
    const std::string split = "t" + std::string(178, 'b') + "wRest";
    std::string file = "hA\n" + d1 + "\n" + whole + "\n" + d1 + "\n" + split + "\n";
    EXPECT_EQ(load(withcrlf ? crlf(file) : file), "");
    EXPECT_EQ(dump(), "h A\n" + taskline("89/01/01", std::string(59, 'a')) +
                          taskline("89/01/01", std::string(59, 'b'), "Rest"));

    // Exactly 179 characters: the line end is read next, as an empty line.
    const std::string exact = "t" + std::string(178, 'c');
    file = "hA\n" + d1 + "\n" + exact + "\n";
    EXPECT_EQ(load(withcrlf ? crlf(file) : file), trailer(skip("Invalid record type\n", "")));
  }
}

// The line that says where saves go when the data file was not read whole.
std::string savesgo() { return "Saves go to " + savpath + ", so that " + datpath + " is not replaced.\n"; }

TEST_F(DataFile, MissingDataFileOrAFolderInItsPlaceStartsEmpty) {
  const std::string expected = "*** ERROR *** Unable to open " + datpath + "\n" +
                               "Press any key to continue without prior data" + hidecursor;
  EXPECT_EQ(loadasis(), expected);
  EXPECT_EQ(keysleft, 0u);
  EXPECT_EQ(projectlist, nullptr);
  EXPECT_EQ(changed, 0);

  // A folder is there but is no file: the reason is given, and saves go to
  // the copy so that it is never replaced.
  fs::create_directory(folder / "project.dat");
  EXPECT_EQ(loadasis(), "*** ERROR *** Unable to open " + datpath + ": Is a directory\n" + savesgo() +
                            "Press any key to continue without prior data" + hidecursor);
  EXPECT_EQ(projectlist, nullptr);
}

// What was read before the failure is kept and its bad records reported;
// then the error with a key wait of its own, then the wait for the skipped
// records. A file cut between records leaves nothing to save.
TEST_F(DataFile, ReadFailingMidwayKeepsWhatWasReadAndSaysSo) {
  const std::string file = fixture("valid.dat");
  const std::string error = "*** ERROR *** Unable to read " + datpath + ": Input/output error\n" + savesgo();
  const std::string wait = "Press any key to continue." + hidecursor;
  const std::size_t secondtask = file.find("d89/11/05");
  struct Case {
    const char* name;
    std::size_t cut;
    std::string shown;  // each key wait writes hidecursor
    int changed;
  } cases[] = {
      {"between records", secondtask, error + wait, 0},
      {"inside a date record", secondtask + 10,
       skip("Date record is too short\n", file.substr(secondtask, 10)) + error + wait + wait, 1},
      {"before the first byte", 0, error + wait, 0},
  };
  writefile(folder / "project.dat", file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readable = c.cut;
    fileops.read = readtothecut;
    Keys keys("xyz");
    Capture out;
    loaddata();
    const std::string shown = out.text();
    fileops = systemfileops;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(dump().find("Order seeds"), std::string::npos) << "a record after the cut was taken";
    EXPECT_EQ(projectlist == nullptr, c.cut == 0);
  }
}

TEST(MakeName, JoinsTheFolderOfTheVariableAndTheName) {
  struct Case {
    const char* value;  // nullptr: not set
    const char* path;
    const char* message;
  } cases[] = {
      {"/data", "/data/project.dat", ""},
      {"/data/", "/data/project.dat", ""},
      {"", "project.dat", ""},
      {nullptr, "project.dat", "makename:  DUEBOOK_TEST_FOLDER -- Environmnent variable not set\n"},
  };
  for (const Case& c : cases) {
    if (c.value != nullptr)
      setenv("DUEBOOK_TEST_FOLDER", c.value, 1);
    else
      unsetenv("DUEBOOK_TEST_FOLDER");
    std::string result = "old";
    Capture err(STDERR_FILENO);
    makename("DUEBOOK_TEST_FOLDER", "project.dat", result);
    EXPECT_EQ(err.text(), c.message);
    EXPECT_EQ(result, c.path);
  }
}

TEST_F(DataFile, UnsetFolderSaysSoThreeTimesAndUsesTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  writefile("project.dat", fixture("valid.dat"));
  unsetenv("ORG_DATA");
  Capture err(STDERR_FILENO);
  showpathmessages(makepaths());
  EXPECT_EQ(loadasis(), "");
  std::string message = "makename:  ORG_DATA -- Environmnent variable not set\n";
  EXPECT_EQ(err.text(), message + message + message);
  fs::current_path(before);
  // Fixed against the directory of the start, whatever the directory later.
  const fs::path start = fs::canonical(folder.path());
  EXPECT_EQ(datpath, (start / "project.dat").string());
  EXPECT_EQ(tmppath, (start / "project.tmp").string());
  EXPECT_EQ(bakpath, (start / "project.bak").string());
  EXPECT_EQ(savpath, (start / "project.sav").string());
  EXPECT_EQ(lckpath, (start / "project.lck").string());
  EXPECT_NE(projectlist, nullptr);
}

// The five paths come from one call at start, with makename's messages
// handed back rather than written; loading later builds no path.
TEST(MakePaths, BuildsTheFivePathsOnceAndHandsBackTheMessages) {
  const std::string unset = "makename:  ORG_DATA -- Environmnent variable not set\n";
  struct Case {
    const char* value;  // nullptr: not set
    const char* folder;
    std::vector<std::string> messages;
  } cases[] = {
      {"/data", "/data/", {}},
      {"/data/", "/data/", {}},
      {"", "", {}},
      {nullptr, "", {unset, unset, unset}},
      {"relative/data", "relative/data/", {}},
  };
  // Every path is absolute: a folder that is not is taken against the
  // current directory.
  const std::string here = fs::current_path().string() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "not set" : c.value);
    if (c.value != nullptr)
      setenv("ORG_DATA", c.value, 1);
    else
      unsetenv("ORG_DATA");
    Capture err(STDERR_FILENO);
    EXPECT_EQ(makepaths(), c.messages);
    EXPECT_EQ(err.text(), "") << "the store writes nothing";
    const std::string prefix = c.folder[0] == '/' ? c.folder : here + c.folder;
    EXPECT_EQ(datpath, prefix + "project.dat");
    EXPECT_EQ(tmppath, prefix + "project.tmp");
    EXPECT_EQ(bakpath, prefix + "project.bak");
    EXPECT_EQ(savpath, prefix + "project.sav");
    EXPECT_EQ(lckpath, prefix + "project.lck");
  }
}

TEST_F(DataFile, LoadingKeepsThePathsBuiltAtStart) {
  writefile(folder / "project.dat", fixture("valid.dat"));
  setenv("ORG_DATA", (folder / "elsewhere").c_str(), 1);
  EXPECT_EQ(loadasis(), "");
  EXPECT_EQ(datpath, (folder / "project.dat").string());
  EXPECT_EQ(savpath, (folder / "project.sav").string());
  EXPECT_NE(projectlist, nullptr);
}

// The store's load tells what happened and shows nothing itself: the
// reports in file order, then the prompt, whose key wait is the caller's.
TEST_F(DataFile, StoreLoadGivesItsNotesAndWritesNothing) {
  writefile(folder / "project.dat", "hA\nxBad\n");
  Capture out;
  const StoreReport report = loadfile(datpath);
  EXPECT_EQ(out.text(), "");
  ASSERT_EQ(report.notes.size(), 2u);
  EXPECT_EQ(report.notes[0].text, skip("Invalid record type\n", "xBad"));
  EXPECT_FALSE(report.notes[0].keywait);
  EXPECT_EQ(report.notes[1].text, "Press any key to continue.");
  EXPECT_TRUE(report.notes[1].keywait);
  EXPECT_EQ(report.skipped, 1u);
  EXPECT_EQ(report.failed, StoreStep::none);
  EXPECT_EQ(changed, 0) << "the caller marks the data once the reports are seen";

  const StoreReport missing = loadfile((folder / "missing.dat").string());
  EXPECT_EQ(missing.failed, StoreStep::open);
  EXPECT_EQ(missing.error, ENOENT);
  ASSERT_EQ(missing.notes.size(), 2u);
  EXPECT_TRUE(missing.notes[1].keywait);
}

TEST_F(DataFile, LoaderTakesTheStartStamp) {
  std::memset(startstamp, 0, sizeof startstamp);
  load(fixture("valid.dat"));
  ASSERT_EQ(std::strlen(startstamp), 17u);
  EXPECT_EQ(startstamp[2], '/');
  EXPECT_EQ(startstamp[8], ' ');
  EXPECT_EQ(savpath, (folder / "project.sav").string());
}

TEST_F(DataFile, SaveOrdersTasksByKeyPutsAddedProjectsFirstAndKeepsTheOldFile) {
  load(fixture("valid.dat"));
  Project* added = newprojectrecord();
  std::strcpy(added->name, "Added");
  pushproject(added);
  changed = 1;
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(dat(), "hAdded\n" + fixture("valid-saved.dat"));
  EXPECT_EQ(bak(), fixture("valid.dat"));
  EXPECT_FALSE(exists("project.tmp"));
  EXPECT_FALSE(exists("project.bak.old"));
}

TEST_F(DataFile, BlankOnlyTextsAreLeftOutEmptyOnesWrittenAsTheLetter) {
  Project* garden = newprojectrecord();
  std::strcpy(garden->name, "Garden");
  appendproject(garden);
  Task* task = newtaskrecord();
  std::memcpy(task->curdue, "89/12/15", 9);
  std::memcpy(task->schedstart, "89/11/01", 9);
  std::memcpy(task->origdue, "89/11/30", 9);
  task->milestone = 1;
  setdescription(task, "Dig the beds");
  setwaitingfor(task, "     ");  // left empty in a form
  addtask(garden, task);
  Task* bare = newtaskrecord();
  bare->critical = -3;  // any non-zero flag is written as 1
  setdescription(bare, " ");
  addtask(garden, bare);
  changed = 1;
  save();
  EXPECT_EQ(dat(), "hGarden\n"
                   "d" + U + U + U + U + U + "01\nw\n"
                   "d                89/12/1589/11/0189/11/3010\n"
                   "tDig the beds\n");
}

// Texts typed during the run and blank-only ones, which the file leaves
// out, come through every save, a merging one too, unchanged.
TEST_F(DataFile, TextsComeThroughSavesAndMerges) {
  const std::string d1 = "d" + U + U + "27/01/10" + U + U + "00\n";
  const std::string d2 = "d" + U + U + "27/01/20" + U + U + "00\n";
  load("hGarden\n" + d1 + "tDig the beds\nwRain\n" + d2 + "t\n");
  ASSERT_NE(projectlist, nullptr);
  Task* added = newtaskrecord();
  std::memcpy(added->curdue, "27/01/30", 9);
  setdescription(added, "Sow the seeds");
  setwaitingfor(added, "   ");  // left empty in a form
  addtask(projectlist, added);
  changed = 1;

  auto texts = [] {
    std::string all;
    for (const Task* t = projectlist->tasks; t != nullptr; t = t->next)
      all += "[" + std::string(taskdescription(t)) + "|" + std::string(taskwaitingfor(t)) + "]";
    return all;
  };
  const std::string before = "[Dig the beds|Rain][|][Sow the seeds|   ]";
  ASSERT_EQ(texts(), before);

  save();
  EXPECT_EQ(texts(), before);
  const std::string written = "hGarden\n" + d1 + "tDig the beds\nwRain\n" + d2 + "t\nw\n" +
                              "d" + U + U + "27/01/30" + U + U + "00\ntSow the seeds\n";
  EXPECT_EQ(dat(), written);

  // Someone else adds a project meanwhile: the save merges it in.
  writefile(folder / "project.dat", written + "hShed\n" + d1 + "tPaint it\n");
  setdescription(projectlist->tasks, "Dig the beds deep");
  changed = 1;
  save();
  // The task unchanged here is the file's now, whose wait text is empty.
  EXPECT_EQ(texts(), "[Dig the beds deep|Rain][|][Sow the seeds|]");
  ASSERT_NE(projectlist->next, nullptr);
  EXPECT_EQ(taskdescription(projectlist->next->tasks), "Paint it");
}

// A save that fails leaves the texts as they were, and the next one writes
// them.
TEST_F(DataFile, TextsComeThroughAFailedSave) {
  const std::string date = "d" + U + U + "27/01/10" + U + U + "00\n";
  load("hGarden\n" + date + "tDig the beds\nw\n");
  std::string expected = "hGarden\n" + date + "tDig the beds\nw\n";
  for (int i = 0; i < 200; ++i) {
    Task* added = newtaskrecord();
    std::memcpy(added->curdue, "27/01/10", 9);
    setdescription(added, "Task " + std::to_string(i) + std::string(40, '.'));
    setwaitingfor(added, i % 2 ? "" : "  ");
    addtask(projectlist, added);
    expected += date + "tTask " + std::to_string(i) + std::string(40, '.') + "\n" + (i % 2 ? "w\n" : "");
  }
  const auto texts = [] {
    std::string all;
    for (const Task* t = projectlist->tasks; t != nullptr; t = t->next)
      all += std::string(taskdescription(t)) + "|" + std::string(taskwaitingfor(t)) + "\n";
    return all;
  };
  const std::string before = texts();
  changed = 1;

  const std::string temporary = tmppath;
  tmppath = (folder / "missing" / "project.tmp").string();
  save(0);
  tmppath = temporary;
  EXPECT_EQ(texts(), before);
  EXPECT_EQ(dat(), "hGarden\n" + date + "tDig the beds\nw\n");

  save();
  EXPECT_EQ(texts(), before);
  EXPECT_EQ(dat(), expected);
}

// A file of many read blocks: every task is there, in its place, with its
// own texts, and a save writes the file again byte for byte. Tasks added
// after it, and after all were discarded, are fresh.
TEST_F(DataFile, LargeFileLoadsWholeAndSavesTheSame) {
  constexpr int tasks = 150000;  // about 10 MB
  std::string bytes = "hBig\n";
  for (int i = 0; i < tasks; ++i) {
    if (i == tasks / 2) bytes += "hSecond half\n";
    bytes += "d" + U + U + (i < tasks / 2 ? "27/01/10" : "27/02/10") + U + U + "00\n";
    bytes += "tTask " + std::to_string(i) + "\nwWait " + std::to_string(i) + "\n";
  }
  ASSERT_GT(bytes.size(), std::size_t(8) << 20);
  EXPECT_EQ(load(bytes), "");

  int seen = 0;
  for (const Project* p = projectlist; p != nullptr; p = p->next) {
    for (const Task* t = p->tasks; t != nullptr; t = t->next, ++seen) {
      ASSERT_EQ(taskdescription(t), "Task " + std::to_string(seen));
      ASSERT_EQ(taskwaitingfor(t), "Wait " + std::to_string(seen));
      ASSERT_EQ(std::string(t->curdue), seen < tasks / 2 ? "27/01/10" : "27/02/10");
    }
  }
  EXPECT_EQ(seen, tasks);

  changed = 1;
  save();
  EXPECT_EQ(dat(), bytes);

  Task* added = newtaskrecord();
  EXPECT_EQ(std::string(added->curdue), U);
  EXPECT_EQ(taskdescription(added), "");
  discardtask(added);
  clearprojects();
  Task* again = newtaskrecord();
  EXPECT_EQ(std::string(again->sortkey), U);
  discardtask(again);
}

TEST_F(DataFile, EachSaveKeepsThePreviousFileAsBak) {
  writefile(folder / "project.bak", "stale\n");
  loadasis();  // no project.dat yet: the loader only complains
  Project* p = newprojectrecord();
  std::strcpy(p->name, "One");
  appendproject(p);
  changed = 1;
  save();
  EXPECT_EQ(dat(), "hOne\n");
  EXPECT_FALSE(exists("project.bak")) << "with no project.dat before, no project.bak remains";

  std::strcpy(p->name, "Two");
  changed = 1;
  save();
  EXPECT_EQ(dat(), "hTwo\n");
  EXPECT_EQ(bak(), "hOne\n");

  std::strcpy(p->name, "Three");
  changed = 1;
  save();
  EXPECT_EQ(dat(), "hThree\n");
  EXPECT_EQ(bak(), "hTwo\n");
  EXPECT_FALSE(exists("project.tmp"));
  EXPECT_FALSE(exists("project.bak.old"));
}

TEST_F(DataFile, FileOfOnlyBadRecordsSavesAsEmptyAndKeepsTheOld) {
  const std::string bad = "x\ntT\n" + daterecord("89/01/01") + "\n";
  load(bad);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  EXPECT_EQ(dat(), "");
  EXPECT_EQ(bak(), bad);
}

TEST_F(DataFile, SaveThatCannotCreateTheTempFileFailsAndKeepsTheChanges) {
  load(fixture("valid.dat"));
  changed = 1;
  for (bool folderismissing : {true, false}) {
    SCOPED_TRACE(folderismissing ? "folder missing" : "project.tmp is a folder");
    if (folderismissing)
      tmppath = (folder / "missing" / "project.tmp").string();
    else
      fs::create_directory(tmppath = (folder / "project.tmp").string());
    EXPECT_EQ(save(0), "Writing output file...\n*** ERROR *** Unable to open " + tmppath + ": " +
                           (folderismissing ? "No such file or directory" : "File exists") + "\n");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dat(), fixture("valid.dat"));
    EXPECT_FALSE(exists("project.bak"));
    EXPECT_NE(projectlist, nullptr);
  }
}

// NUL bytes, a 1 MB line, CR without LF: reported or taken as the rules
// say (a lone CR ends a record, as LF does), and a save writes a file that
// then loads without a report.
TEST_F(DataFile, HostileBytesLoadAndSaveAsACleanFile) {
  using namespace std::string_literals;
  const std::string file = "hA\0B\n"s + "d" + U + U + "89/0\0/01"s + U + U + "10\n" + "t" + std::string(1 << 20, 'x') +
                           "\n" + "\r\r\n" + "w\r";
  const std::string shownout = load(file);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(shownout.find(skip("Invalid record type\n", std::string(179, 'x'))), 0u) << shownout.substr(0, 300);
  // "\r\r\n": a lone CR, then a CR LF, each ending an empty record.
  const std::string empty = skip("Invalid record type\n", "");
  EXPECT_NE(shownout.find(empty + empty + "Press any key"), std::string::npos) << shownout.substr(shownout.size() - 200);
  ASSERT_NE(projectlist, nullptr);
  EXPECT_STREQ(projectlist->name, "A");
  ASSERT_NE(projectlist->tasks, nullptr);
  EXPECT_EQ(std::string(taskdescription(projectlist->tasks)), std::string(59, 'x'));
  EXPECT_EQ(taskwaitingfor(projectlist->tasks), "");

  save();
  const std::string saved = dat();
  EXPECT_EQ(saved, "hA\nd"s + U + U + "89/0\0/01"s + U + U + "10\nt" + std::string(59, 'x') + "\nw\n");
  EXPECT_EQ(load(saved), "");
  EXPECT_EQ(changed, 0);
}

// An older run's copy is never replaced: this run's copy takes the next
// free name, and a later copy of the same run replaces only its own.
TEST_F(DataFile, HangupCopyWritesTheSaveFormatBesideAnOlderCopyAndTouchesNothingElse) {
  load(fixture("valid.dat"));
  writefile(folder / "project.bak", "old backup\n");
  writefile(folder / "project.sav", "older copy\n");
  EXPECT_EQ(savehangup(), 1);
  EXPECT_FALSE(exists("project.sav.1")) << "nothing is written while nothing changed";

  changed = 1;
  Capture out;
  EXPECT_EQ(savehangup(), 1);
  EXPECT_EQ(readfile(folder / "project.sav.1"), fixture("valid-saved.dat"));
  clearprojects();
  EXPECT_EQ(savehangup(), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(readfile(folder / "project.sav.1"), "") << "the run's own copy replaced";
  EXPECT_FALSE(exists("project.sav.2"));
  EXPECT_EQ(readfile(folder / "project.sav"), "older copy\n");
  EXPECT_EQ(dat(), fixture("valid.dat"));
  EXPECT_EQ(bak(), "old backup\n");
  EXPECT_FALSE(exists("project.tmp"));
  EXPECT_EQ(changed, 1);
}

// The copies the next start names: the files project.sav and project.sav.N,
// by number; a link, a folder or another name is none.
TEST_F(DataFile, HangupCopiesAreTheCopyFilesInTheOrderOfTheirNumbers) {
  for (const char* name : {"project.sav.10", "project.sav.2", "project.sav", "project.sav.01", "project.sav.x",
                           "project.savx", "project.sav.", "project.sav.2x"})
    writefile(folder / name, "hSaved\n");
  fs::create_symlink(folder / "project.sav", folder / "project.sav.3");
  fs::create_directory(folder / "project.sav.4");
  const std::string sav = (folder / "project.sav").string();
  EXPECT_EQ(hangupcopies(), (std::vector<std::string>{sav, sav + ".2", sav + ".10"}));
  fs::remove(folder / "project.sav");
  EXPECT_EQ(hangupcopies(), (std::vector<std::string>{sav + ".2", sav + ".10"})) << "a gap hides no later copy";
}

}  // namespace

namespace {

// A file that grows while it is read: every read gives the next bytes of
// grownfile, whatever the file on disk holds.
std::string grownfile;
std::size_t grownat = 0;
ssize_t readgrown(int, void* buffer, size_t count) {
  const std::size_t take = std::min(count, grownfile.size() - grownat);
  std::memcpy(buffer, grownfile.data() + grownat, take);
  grownat += take;
  return ssize_t(take);
}

// What the load's rules make of the records, each ended by "|": a
// project's name, a task's description, a skipped record's message and the
// record; so a record split anywhere else shows.
class RecordLog : public RecordSink {
 public:
  void project(const Project& project) override { log.append("h").append(projectname(&project)) += '|'; }
  void task(const Task& task) override { log.append("t").append(taskdescription(&task)) += '|'; }
  void skipped(const char* message, std::string_view record) override { log.append(message).append(record) += '|'; }
  std::string log;
};

// The records of the whole bytes.
std::string splitwhole(std::string_view bytes) {
  RecordLog records;
  takerecords(bytes, records);
  return records.log;
}

// The same, read from the file a block at a time; "!" and the error at a
// failed read.
std::string splitfile(const std::string& path) {
  RecordLog records;
  RecordRules rules(records);
  int error = 0;
  const StoreStep step = takefile(path, rules, error);
  if (step == StoreStep::open) return "cannot open";
  if (step == StoreStep::read) records.log += "!" + std::to_string(error);
  return records.log;
}

}  // namespace

// The read of the data file: the bytes of an empty, small or many-block
// file and of one that grows past its size while read; what was read and
// the error of a read failing midway; no bytes from what is not a file.
TEST_F(DataFile, ReadWholeGivesTheFileOrSaysWhyNot) {
  const std::string path = (folder / "project.dat").string();
  std::string bytes = "left over";
  int error = 0;
  EXPECT_EQ(readwhole(path, bytes, error), StoreStep::open);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(bytes, "");
  fs::create_directory(path);
  EXPECT_EQ(readwhole(path, bytes, error), StoreStep::open);
  EXPECT_EQ(error, EISDIR);
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(readwhole(path, bytes, error), StoreStep::open) << "a FIFO is not waited on";
  EXPECT_EQ(error, NOTREGULAR);
  fs::remove(path);

  std::string large;
  while (large.size() < 5 * FILEBLOCK) large += fixture("valid.dat");
  for (const std::string& content : {std::string(), fixture("valid.dat"), large}) {
    SCOPED_TRACE(content.size());
    writefile(folder / "project.dat", content);
    EXPECT_EQ(readwhole(path, bytes, error), StoreStep::none);
    EXPECT_EQ(bytes, content);
  }

  // Past the size the file had when opened, by more than a block.
  writefile(folder / "project.dat", "h small\n");
  grownfile = large.substr(0, 3 * FILEBLOCK + 7);
  grownat = 0;
  fileops.read = readgrown;
  EXPECT_EQ(readwhole(path, bytes, error), StoreStep::none);
  fileops = systemfileops;
  EXPECT_EQ(bytes, grownfile);

  writefile(folder / "project.dat", large);
  readable = 1000;
  fileops.read = readtothecut;
  EXPECT_EQ(readwhole(path, bytes, error), StoreStep::read);
  fileops = systemfileops;
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(bytes, large.substr(0, 1000));
}

// Records read from a file a block at a time are the records of its whole
// bytes, also where a line end, a CR LF or a line longer than a record
// falls across the end of a block.
TEST_F(DataFile, RecordsReadInBlocksAreTheRecordsOfTheWholeFile) {
  const std::string path = (folder / "project.dat").string();
  const std::string line = "hProject\n";
  const auto filled = [&](std::size_t upto) {
    std::string bytes;
    while (bytes.size() + line.size() <= upto) bytes += line;
    return bytes + std::string(upto - bytes.size(), 'w');
  };
  const std::string b = std::to_string(FILEBLOCK);
  const struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no line end at the end", "hA\ntlast"},
      {"CR LF across the block end", filled(FILEBLOCK - 1) + "\r\nhB\n"},
      {"lone CR at the block end", filled(FILEBLOCK - 1) + "\rhB\r"},
      {"LF first in the next block", filled(FILEBLOCK) + "\nhB\n"},
      {"long line across the block end", filled(FILEBLOCK - 100) + std::string(400, 'x') + "\r\n"},
      {"line of 179 and CR LF at the block end", filled(FILEBLOCK - 181) + "\n" + std::string(179, 'y') + "\r\n"},
      {"several blocks", filled(3 * FILEBLOCK + 5) + "\n"},
  };
  for (const Case& c : cases) {
    writefile(folder / "project.dat", c.bytes);
    EXPECT_EQ(splitfile(path), splitwhole(c.bytes)) << c.name;
  }
  writefile(folder / "project.dat", filled(2 * FILEBLOCK));
  readable = FILEBLOCK + 10;
  fileops.read = readtothecut;
  const std::string records = splitfile(path);
  fileops = systemfileops;
  EXPECT_EQ(records.substr(records.size() - 2), "!" + std::to_string(EIO));
}

namespace {

using namespace storetest;

// A file another program left changed is merged only when it reads whole;
// else the save merges nothing, writes project.sav and says why, and the
// next save of the run goes there too.
TEST_F(DataFile, ChangedFileThatDoesNotReadWholeIsNotMergedButSavedBeside) {
  const std::string base = "hGarden\n" + daterecord("27/01/10") + "\ntDig\nhShed\n" + daterecord("27/01/11") + "\n";
  const std::string whole = base + "hAdded elsewhere\n";
  const struct Case {
    const char* name;
    std::string ondisk;
    const char* why;  // empty: merged
  } cases[] = {
      {"cut to nothing", "", "(it is empty)"},
      {"only NULs and blanks", std::string("\0\0 \n\0", 5), "(it is empty)"},
      {"cut inside a date record", base.substr(0, 30), "(line 2 is not a record)"},
      {"cut inside a text record", base.substr(0, base.find("ig\n") + 1), "(line 3 is not a record)"},
      {"a line that is no record", "hGarden\nxyz\n" + base, "(line 2 is not a record)"},
      {"records appended with a short date record", base + "hMore\nd  27/01/12\ntLost\n", "(line 7 is not a record)"},
      {"changed and whole", whole, ""},
      {"a last date record without its line end", whole + daterecord("27/01/12"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(base);
    Task* added = newtaskrecord();
    setdescription(added, "Mine");
    addtask(projectlist, added);
    changed = 1;
    writefile(folder / "project.dat", c.ondisk);
    fs::remove(folder / "project.sav");
    const std::string said = save();
    if (*c.why == '\0') {
      EXPECT_NE(said.find("Merged with changes saved elsewhere"), std::string::npos) << said;
      EXPECT_NE(dat().find("tMine\n"), std::string::npos);
      EXPECT_NE(dat().find("hAdded elsewhere\n"), std::string::npos);
      continue;
    }
    EXPECT_NE(said.find("was changed elsewhere and could not be read whole " + std::string(c.why) + ": saved to " +
                        savpath),
              std::string::npos)
        << said;
    EXPECT_EQ(dat(), c.ondisk) << "the file not read whole is left as it is";
    EXPECT_EQ(readfile(folder / "project.sav"), "hGarden\n" + daterecord(U) + "\ntMine\nw\n" + daterecord("27/01/10") +
                                                    "\ntDig\nw\nhShed\n" + daterecord("27/01/11") + "\nt\nw\n")
        << "every task the planner held";
    changed = 1;
    fs::remove(folder / "project.sav");
    save();
    EXPECT_TRUE(exists("project.sav")) << "a later save of the run goes beside too";
    EXPECT_EQ(dat(), c.ondisk);
  }
}

}  // namespace
