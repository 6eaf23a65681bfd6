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

#include "store/filescan.h"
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

// Texts are not copied from the file: they point into the bytes last read
// or written (the merge's base), and after each save into the bytes just
// written, so that the file is in memory once however often it is saved.
// Texts typed during the run and blank-only ones, which the file leaves
// out, come through every save, a merging one too, unchanged.
TEST_F(DataFile, TextsLiveInTheBytesLastReadOrWritten) {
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
  // Where the file has the text, the task points into the base.
  auto inbase = [](std::string_view text) {
    return text.empty() || (text.data() >= basebytes.data() && text.end() <= basebytes.end());
  };
  auto allinbase = [&] {
    for (const Task* t = projectlist->tasks; t != nullptr; t = t->next) {
      const bool blankwait = !taskwaitingfor(t).empty() && taskwaitingfor(t).front() == ' ';
      if (!inbase(taskdescription(t)) || (!blankwait && !inbase(taskwaitingfor(t)))) return false;
    }
    return true;
  };
  const std::string before = "[Dig the beds|Rain][|][Sow the seeds|   ]";
  ASSERT_EQ(texts(), before);

  save();
  EXPECT_EQ(texts(), before);
  EXPECT_TRUE(allinbase());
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
  EXPECT_TRUE(allinbase());
  ASSERT_NE(projectlist->next, nullptr);
  EXPECT_EQ(taskdescription(projectlist->next->tasks), "Paint it");
  EXPECT_TRUE(inbase(taskdescription(projectlist->next->tasks)));
}

// A save points the texts into the text it writes as it writes it. Where
// the run added more than the room made for the text, the text moves as it
// grows, and the texts written before move with it; a save that fails
// leaves them in the text it made, reading as before, and the next one
// writes them.
TEST_F(DataFile, TextsFollowTheSavedTextAsItGrowsAndThroughAFailedSave) {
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
  for (const Task* t = projectlist->tasks; t != nullptr; t = t->next) {
    const std::string_view text = taskdescription(t);
    ASSERT_TRUE(text.data() >= basebytes.data() && text.end() <= basebytes.end()) << text;
  }
}

// A file large enough that its records' room is taken and made present in
// one go, by several threads, before the load fills it: every task is there,
// in its place, with its own texts, and a save writes the file again byte
// for byte. Tasks added after it, and after all were discarded, are fresh.
TEST_F(DataFile, LargeFileLoadsWholeIntoItsReservedRoomAndSavesTheSame) {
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
  EXPECT_LT(taskroom(), std::size_t(tasks) + 2 * 21845) << "room for the tasks and at most a block more";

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

// Lines that begin with a 'd' but are too short for a date record are
// skipped: the room taken for the tasks to come is never more than bytes
// of that size can hold, however many such lines there are.
TEST_F(DataFile, ShortDateLinesTakeNoRoomBeyondWhatTheBytesCouldHold) {
  std::string bytes = "hP\n";
  while (bytes.size() < (std::size_t(4) << 20)) bytes += "d\n";
  Keys keys("x");
  writefile(folder / "project.dat", bytes);
  testfiles::capturestdout([] { loaddata(); });
  ASSERT_NE(projectlist, nullptr);
  EXPECT_EQ(projectlist->tasks, nullptr);
  EXPECT_LE(taskroom(), bytes.size() / 44 + 21845);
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
    EXPECT_EQ(save(0), "Writing output file...\n*** ERROR *** Unable to open " + tmppath + "\n");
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

TEST_F(DataFile, HangupCopyWritesTheSaveFormatBesideAndTouchesNothingElse) {
  load(fixture("valid.dat"));
  writefile(folder / "project.bak", "old backup\n");
  writefile(folder / "project.sav", "older copy\n");
  EXPECT_EQ(savehangup(), 1);
  EXPECT_EQ(readfile(folder / "project.sav"), "older copy\n") << "nothing is written while nothing changed";

  changed = 1;
  Capture out;
  EXPECT_EQ(savehangup(), 1);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(readfile(folder / "project.sav"), fixture("valid-saved.dat"));
  EXPECT_EQ(dat(), fixture("valid.dat"));
  EXPECT_EQ(bak(), "old backup\n");
  EXPECT_FALSE(exists("project.tmp"));
  EXPECT_EQ(changed, 1);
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

// Reads path both ways; the results must agree.
void expectsamereads(const std::string& path, StoreStep step, int error) {
  std::string text;
  FileBytes bytes;
  int texterror = 0, byteserror = 0;
  EXPECT_EQ(readwhole(path, text, texterror), step);
  if (fileops.read == readgrown) grownat = 0;
  EXPECT_EQ(readwhole(path, bytes, byteserror), step);
  EXPECT_EQ(bytes.view(), text);
  if (step != StoreStep::none) {
    EXPECT_EQ(texterror, error);
    EXPECT_EQ(byteserror, error);
  }
}

}  // namespace

// The read of the login report gives what the load's read gives: the same
// bytes of an empty, small or many-megabyte file and of one that grows
// past its size while read, the same failures.
TEST_F(DataFile, FileBytesReadAsTheLoadReads) {
  const std::string path = (folder / "project.dat").string();
  expectsamereads(path, StoreStep::open, ENOENT);
  fs::create_directory(path);
  expectsamereads(path, StoreStep::open, EISDIR);
  fs::remove(path);

  std::string large;
  while (large.size() < (std::size_t(5) << 20)) large += fixture("valid.dat");
  for (const std::string& content : {std::string(), fixture("valid.dat"), large}) {
    SCOPED_TRACE(content.size());
    writefile(folder / "project.dat", content);
    expectsamereads(path, StoreStep::none, 0);
  }

  // Past the size the file had when opened, by more than the first read's room.
  writefile(folder / "project.dat", "h small\n");
  grownfile = large.substr(0, (std::size_t(3) << 20) + 7);
  grownat = 0;
  fileops.read = readgrown;
  expectsamereads(path, StoreStep::none, 0);
  fileops = systemfileops;
  FileBytes bytes;
  int error = 0;
  grownat = 0;
  fileops.read = readgrown;
  EXPECT_EQ(readwhole(path, bytes, error), StoreStep::none);
  fileops = systemfileops;
  EXPECT_EQ(bytes.view(), grownfile);

  // A read failing midway: what was read, and the error.
  writefile(folder / "project.dat", large);
  readable = 1000;
  fileops.read = readtothecut;
  std::string text;
  EXPECT_EQ(readwhole(path, text, error), StoreStep::read);
  readable = 1000;
  EXPECT_EQ(readwhole(path, bytes, error), StoreStep::read);
  fileops = systemfileops;
  EXPECT_EQ(error, EIO);
  EXPECT_EQ(bytes.view(), large.substr(0, 1000));
  EXPECT_EQ(text, bytes.view());

  // Moved, the bytes go with the new owner; released, nothing is left.
  FileBytes moved = std::move(bytes);
  EXPECT_EQ(moved.view(), large.substr(0, 1000));
  moved.release();
  EXPECT_TRUE(moved.view().empty());
}

namespace {

void cutto(const fs::path& path, std::size_t size) {
  ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
}

// Reads every byte of the view, as a walk would.
std::string readall(const FileBytes& bytes) { return std::string(bytes.view()); }

}  // namespace

// A mapped file gives the bytes and the errors of a read; another program
// cutting it short while it is mapped is noticed, whether the cut falls in
// the last page (read as zeros, no fault) or pages before it (a fault,
// which must not end the program).
TEST_F(DataFile, MappedFileReadsAsTheReadAndACutShortIsNoticedNotFatal) {
  const fs::path path = folder / "project.dat";
  std::string large;
  while (large.size() < (std::size_t(3) << 20)) large += fixture("valid.dat");

  FileBytes bytes;
  int error = 0;
  EXPECT_EQ(mapwhole(path.string(), bytes, error), StoreStep::open);
  EXPECT_EQ(error, ENOENT);
  for (const std::string& content : {std::string(), fixture("valid.dat"), large}) {
    SCOPED_TRACE(content.size());
    writefile(path, content);
    ASSERT_EQ(mapwhole(path.string(), bytes, error), StoreStep::none);
    EXPECT_EQ(bytes.view(), content);
    EXPECT_FALSE(bytes.changed());
  }

  struct Cut {
    const char* name;
    std::size_t size;
  };
  const Cut cuts[] = {
      {"within the last page", large.size() - 10},
      {"pages before the last", 100},
      {"to nothing", 0},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    writefile(path, large);
    ASSERT_EQ(mapwhole(path.string(), bytes, error), StoreStep::none);
    cutto(path, cut.size);
    const std::string seen = readall(bytes);
    ASSERT_EQ(seen.size(), large.size());
    EXPECT_EQ(seen.substr(0, cut.size), large.substr(0, cut.size));
    EXPECT_EQ(seen.find_first_not_of('\0', cut.size), std::string::npos) << "past the cut, zeros";
    EXPECT_TRUE(bytes.changed());
  }

  // A mapping made after a cut one is not taken as cut.
  writefile(path, large);
  ASSERT_EQ(mapwhole(path.string(), bytes, error), StoreStep::none);
  EXPECT_FALSE(bytes.changed());
  EXPECT_EQ(readall(bytes), large);

  // Written in place, at the same size: told by the file's change time,
  // where its clock has moved since the mapping.
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "hX", 2, 0), 2);
  close(fd);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
    EXPECT_TRUE(bytes.changed());
  }

  bytes.release();
  EXPECT_FALSE(bytes.changed());
}

// The guard takes only the faults of the mapping: a bus error of any other
// kind still ends the program, as the handler before the guard ends it (by
// the signal, or a sanitizer's report).
TEST_F(DataFile, BusErrorOutsideTheMappingStillEndsTheProgram) {
  writefile(folder / "project.dat", fixture("valid.dat"));
  EXPECT_DEATH(
      {
        FileBytes bytes;
        int error = 0;
        mapwhole(datpath, bytes, error);
        raise(SIGBUS);
      },
      "");
}

namespace {

// Cuts the data file short at the first task it is given.
class CuttingVisitor : public RecordVisitor {
 public:
  explicit CuttingVisitor(fs::path path) : path_(std::move(path)) {}
  void project(const Project&) override { ++projects; }
  void task(const Task&) override { cut(); }
  void task(const TaskRecords&) override { cut(); }
  int projects = 0;
  int tasks = 0;

 private:
  void cut() {
    if (tasks++ == 0) cutto(path_, 0);
  }
  fs::path path_;
};

}  // namespace

// A walk of mapped bytes whose file is cut short during the walk goes on
// over zeros to its end, without a fault ending it, and the bytes say
// they changed.
TEST_F(DataFile, WalkOfAFileCutShortDuringItEndsAndTheBytesSaySo) {
  std::string large;
  while (large.size() < (std::size_t(2) << 20)) large += fixture("valid.dat");
  writefile(folder / "project.dat", large);
  FileBytes bytes;
  int error = 0;
  ASSERT_EQ(mapwhole(datpath, bytes, error), StoreStep::none);
  CuttingVisitor visitor(folder / "project.dat");
  visitrecords(bytes.view(), visitor);
  EXPECT_GE(visitor.tasks, 1);
  EXPECT_TRUE(bytes.changed());
}

namespace {

// Writes one character of the data file in place at its first task.
class WritingVisitor : public RecordVisitor {
 public:
  WritingVisitor(const fs::path& path, std::size_t at) : path_(path), at_(at) {}
  void project(const Project&) override {}
  void task(const Task&) override { write(); }
  void task(const TaskRecords&) override { write(); }

 private:
  void write() {
    if (written_) return;
    written_ = true;
    const int fd = open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "x", 1, off_t(at_)), 1);
    close(fd);
  }
  fs::path path_;
  std::size_t at_;
  bool written_ = false;
};

}  // namespace

// A mapped file written in place during the walk: the records it holds then
// no longer are the ones the first pass found; the walk stays within the
// bytes (here a line end written over moves every later record on, up to
// the end of the file's last page) and says that the bytes changed.
TEST_F(DataFile, WalkOfAFileWrittenDuringItStaysWithinItsBytes) {
  const std::string task = "d                27/01/01                10\ntask\n";
  std::string file = "hP\n";
  while (file.size() < 8000) file += task;
  const std::size_t lineend = file.size() + std::string("tab\there").size();
  file += "tab\there\n";
  while (file.size() < 8192) file += "tz\n";
  file.resize(8192, 'z');
  file.back() = '\n';
  writefile(folder / "project.dat", file);
  FileBytes bytes;
  int error = 0;
  ASSERT_EQ(mapwhole(datpath, bytes, error), StoreStep::none);
  WritingVisitor visitor(folder / "project.dat", lineend);
  EXPECT_FALSE(visitrecords(bytes.view(), visitor));
}
