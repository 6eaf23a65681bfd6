// The save in a folder others write too: a planted link as project.tmp, a
// private project.dat, a symbolic link project.dat, a data file swapped
// for a link or other thing between load and save, a file that was not
// read whole, a FIFO in the data file's place, line ends of other systems,
// a directory change after the start, changes saved elsewhere, and a large
// save written in blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/fileops.h"
#include "store/recordformat.h"
#include "tests/store/storetest.h"

namespace {

using namespace storetest;

const std::string original = "hGarden\nd                89/12/1589/11/0189/11/3010\ntDig the beds\nw\n";
const std::string added = "hAdded\n";
// Another user's private file, a data file too, so that a merge would take it.
const std::string secret = "hPrivate\nd                27/01/10                00\ntSecret\nw\n";

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.usefordata();
    changed = 0;
  }
  void TearDown() override {
    fileops = systemfileops;
    clearprojects();
    changed = 0;
  }

  // Loads project.dat as it is (keys ready for its waits); what was shown.
  std::string load() {
    Keys keys("xyz");
    Capture out;
    loaddata();
    return out.text();
  }
  // A change in memory: a project added at the front, as the planner adds one.
  void addproject(const char* name = "Added") {
    Project* project = newprojectrecord();
    std::strcpy(project->name, name);
    pushproject(project);
    changed = 1;
  }
  std::string save(int expected = 1) {
    Capture out;
    EXPECT_EQ(savedata(), expected);
    return aftercls(out.text());
  }
  mode_t modeof(const fs::path& path) {
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  // The data loaded and changed here, and a private file outside, which
  // plantedlink names for a test to plant as a link during the save.
  fs::path plantafterload(const testfiles::ScratchFolder& outside);

  ScratchFolder folder;
};

TEST_F(SafeSave, LinkPlantedAsTheTemporaryFileIsRemovedAndItsTargetLeftAlone) {
  writefile(folder / "project.dat", original);
  writefile(folder / "victim", "the victim's file\n");
  fs::create_symlink(folder / "victim", folder / "project.tmp");
  load();
  addproject();
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  EXPECT_EQ(readfile(folder / "victim"), "the victim's file\n");
  EXPECT_EQ(readfile(folder / "project.dat"), added + original);

  // A link planted as the hang-up copy is a name taken: the copy takes the
  // next one, and the link and its target stay as they were.
  fs::create_symlink(folder / "victim", folder / "project.sav");
  addproject("Second");
  EXPECT_EQ(savehangup(), 1);
  EXPECT_EQ(readfile(folder / "victim"), "the victim's file\n");
  EXPECT_TRUE(fs::is_symlink(folder / "project.sav"));
  EXPECT_EQ(readfile(folder / "project.sav.1"), "hSecond\n" + added + original);
  EXPECT_EQ(modeof(folder / "project.sav.1"), mode_t(0600));
}

TEST_F(SafeSave, SaveKeepsTheModeOfTheFileItReplacesAndANewFileFollowsTheUmask) {
  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
    SCOPED_TRACE(mode);
    writefile(folder / "project.dat", original);
    ASSERT_EQ(chmod((folder / "project.dat").c_str(), mode), 0);
    load();
    addproject();
    save();
    EXPECT_EQ(modeof(folder / "project.dat"), mode);
    EXPECT_EQ(modeof(folder / "project.bak"), mode);
  }
  fs::remove(folder / "project.dat");
  const mode_t mask = umask(027);
  load();
  addproject();
  save();
  umask(mask);
  EXPECT_EQ(modeof(folder / "project.dat"), mode_t(0640));
}

TEST_F(SafeSave, SymbolicLinkAsTheDataFileStaysOneAndItsTargetIsReplaced) {
  const fs::path elsewhere = folder / "synced";
  fs::create_directory(elsewhere);
  writefile(elsewhere / "planner.txt", original);
  fs::create_symlink("synced/planner.txt", folder / "project.dat");
  EXPECT_EQ(load(), "");
  addproject();
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  EXPECT_TRUE(fs::is_symlink(folder / "project.dat"));
  EXPECT_EQ(fs::read_symlink(folder / "project.dat"), "synced/planner.txt");
  EXPECT_EQ(readfile(elsewhere / "planner.txt"), added + original);
  // The backup beside the file it keeps, never in the data folder.
  EXPECT_FALSE(fs::exists(folder / "project.bak"));
  EXPECT_EQ(readfile(elsewhere / "project.bak"), original);
  EXPECT_FALSE(fs::exists(elsewhere / "project.tmp"));
  EXPECT_FALSE(fs::exists(folder / "project.tmp"));
}

// Another user of a group-shared folder puts something else in the data
// file's place between the load and the save, most harmfully a link to the
// victim's private file (a data file too, so that a merge would take it):
// nothing is written through it, no project.bak is a name of it, and the
// data is in project.sav with the reason.
TEST_F(SafeSave, DataFileThatIsNotWhatItWasAtTheLoadIsNeitherReplacedNorWrittenThrough) {
  testfiles::ScratchFolder outside("storetest-private");
  const fs::path privatefile = outside / "project.dat";
  const fs::path synced = folder / "synced";
  const fs::path dat = folder / "project.dat";
  struct Case {
    const char* name;
    bool linkedatload;  // project.dat a link to synced/planner.txt, else a file
    std::function<void()> swap;
    std::string why;
  };
  const auto linkto = [&](const fs::path& target) {
    fs::remove(dat);
    fs::create_symlink(target, dat);
  };
  const Case cases[] = {
      {"file swapped for a link to a private file", false, [&] { linkto(privatefile); },
       "has become a symbolic link to " + privatefile.string() + " since it was read"},
      {"link pointed at a private file", true, [&] { linkto(privatefile); },
       "links to " + privatefile.string() + " now, not to " + (synced / "planner.txt").string() +
           " as when it was read"},
      {"link swapped for a file", true, [&] { fs::remove(dat), writefile(dat, original); },
       "is no longer a symbolic link to " + (synced / "planner.txt").string() + " as when it was read"},
      {"file swapped for a folder", false, [&] { fs::remove(dat), fs::create_directory(dat); },
       "has become a folder since it was read"},
      {"link into a folder gone since", true, [&] { fs::remove_all(synced); },
       "links into " + synced.string() + ", which cannot be reached (No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"project.dat", "project.bak", "project.sav", "synced"}) fs::remove_all(folder / name);
    writefile(privatefile, secret);
    fs::permissions(privatefile, fs::perms::owner_read | fs::perms::owner_write);
    if (c.linkedatload) {
      fs::create_directory(synced);
      writefile(synced / "planner.txt", original);
      fs::create_symlink(synced / "planner.txt", dat);
    } else {
      writefile(dat, original);
    }
    load();
    addproject();
    c.swap();
    EXPECT_EQ(save(), "Writing output file...\n*** WARNING *** " + datpath + " " + c.why + ": the data is written to " +
                          savpath + " instead\nDone.\n");
    EXPECT_EQ(readfile(folder / "project.sav"), added + original);
    EXPECT_EQ(readfile(privatefile), secret);
    EXPECT_EQ(modeof(privatefile), mode_t(0600));
    EXPECT_EQ(fs::hard_link_count(privatefile), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "project.bak")));
    EXPECT_FALSE(fs::exists(folder / "project.tmp"));
    clearprojects();
  }
}

// The same link put in place by a third program while the save runs, after
// its read and before its new file takes the name: the save begins anew,
// looks again, and the link is neither written through nor merged.
fs::path plantedlink;

fs::path SafeSave::plantafterload(const testfiles::ScratchFolder& outside) {
  const fs::path privatefile = outside / "project.dat";
  writefile(privatefile, secret);
  writefile(folder / "project.dat", original);
  load();
  addproject();
  plantedlink = privatefile;
  return privatefile;
}

// Renames a link to plantedlink over path, once.
void plantlinkat(const fs::path& path) {
  const fs::path planted = path.parent_path() / "planted";
  fs::create_symlink(std::exchange(plantedlink, {}), planted);
  fs::rename(planted, path);
}
int plantbeforeexchange(const char* from, const char* to, unsigned flags) {
  if (flags == RENAME_EXCHANGE && !plantedlink.empty()) plantlinkat(to);
  return systemfileops.rename2(from, to, flags);
}

TEST_F(SafeSave, LinkPutInPlaceDuringTheSaveIsSeenWhenTheSaveBeginsAnew) {
  testfiles::ScratchFolder outside("storetest-private");
  const fs::path privatefile = plantafterload(outside);
  fileops.rename2 = plantbeforeexchange;
  EXPECT_EQ(save(), "Writing output file...\n*** WARNING *** " + datpath + " has become a symbolic link to " +
                        privatefile.string() + " since it was read: the data is written to " + savpath +
                        " instead\nDone.\n");
  EXPECT_TRUE(plantedlink.empty()) << "the save never came to its exchange";
  EXPECT_EQ(readfile(folder / "project.sav"), added + original);
  EXPECT_EQ(readfile(privatefile), secret);
  EXPECT_EQ(fs::hard_link_count(privatefile), 1u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "project.bak")));
}

// The same link put in place at the very moment the save reads the file
// again to see whether it changed: the read does not go through it, so
// none of the private file's records come into the planner's data.
int plantbeforeread(const char* path, int flags, mode_t mode) {
  if (!plantedlink.empty() && (flags & O_ACCMODE) == O_RDONLY && datpath == path) plantlinkat(datpath);
  return systemfileops.open(path, flags, mode);
}

TEST_F(SafeSave, LinkPutInPlaceAsTheSaveReadsIsNotReadThrough) {
  testfiles::ScratchFolder outside("storetest-private");
  const fs::path privatefile = plantafterload(outside);
  fileops.open = plantbeforeread;
  const std::string said = save(0);
  fileops = systemfileops;
  EXPECT_TRUE(plantedlink.empty()) << "the save never read the file again";
  EXPECT_NE(said.find("Unable to read " + datpath + ": Too many levels of symbolic links"), std::string::npos)
      << said;
  EXPECT_EQ(changed, 1);
  for (const Project* p = projectlist; p != nullptr; p = p->next) EXPECT_NE(projectname(p), "Private");
  EXPECT_EQ(readfile(privatefile), secret);
  EXPECT_FALSE(fs::exists(folder / "project.sav"));
}

// project.bak is a second name of the file it keeps only where that file
// has no other name: else a name in its folder could lead to a file
// outside it. A copy then, the other name left as it was.
TEST_F(SafeSave, BackupIsNeverASecondNameOfAFileThatHasANameElsewhere) {
  testfiles::ScratchFolder outside("storetest-outside");
  struct Case {
    const char* name;
    fs::path file;  // the file the save replaces
    fs::path bak;
  };
  const Case cases[] = {
      {"data file", folder / "project.dat", folder / "project.bak"},
      {"target of a linked data file", folder / "synced" / "planner.txt", folder / "synced" / "project.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"project.dat", "project.bak", "synced"}) fs::remove_all(folder / name);
    fs::create_directory(folder / "synced");
    writefile(c.file, original);
    if (c.file != folder / "project.dat") fs::create_symlink(c.file, folder / "project.dat");
    fs::remove(outside / "elsewhere");
    fs::create_hard_link(c.file, outside / "elsewhere");
    load();
    addproject();
    EXPECT_EQ(save(), "Writing output file...\nDone.\n");
    EXPECT_EQ(readfile(c.file), added + original);
    EXPECT_EQ(readfile(c.bak), original);
    EXPECT_EQ(fs::hard_link_count(c.bak), 1u);
    EXPECT_EQ(fs::hard_link_count(outside / "elsewhere"), 1u);
    EXPECT_EQ(readfile(outside / "elsewhere"), original);
    clearprojects();
  }
}

TEST_F(SafeSave, FileNotReadWholeIsNeverReplacedLaterSavesGoToTheCopy) {
  const std::string big = original + original + original;
  const auto copy = [this](const std::string& name) {
    return "Writing output file...\n*** WARNING *** " + datpath + " was not read whole: the data is written to " +
           (folder / name).string() + " instead\nDone.\n";
  };
  writefile(folder / "project.bak", "the backup\n");

  // Cut between records: nothing skipped, so nothing to save until an edit.
  writefile(folder / "project.dat", big);
  readable = original.size();
  fileops.read = readtothecut;
  std::string shown = load();
  fileops = systemfileops;
  EXPECT_NE(shown.find("*** ERROR *** Unable to read " + datpath + ": Input/output error\n"), std::string::npos)
      << shown;
  EXPECT_EQ(save(), "No updates were done \n");
  addproject();
  EXPECT_EQ(save(), copy("project.sav"));
  EXPECT_EQ(readfile(folder / "project.sav"), added + original);
  EXPECT_EQ(modeof(folder / "project.sav"), mode_t(0600));
  EXPECT_EQ(changed, 0);
  // A later save of the run replaces the run's own copy.
  addproject("Second");
  EXPECT_EQ(save(), copy("project.sav"));
  EXPECT_EQ(readfile(folder / "project.sav"), "hSecond\n" + added + original);

  // Cut inside a record: the skipped record makes the data one to save,
  // and exit-and-update with no edit still leaves project.dat whole. This
  // load is another run: the first run's copy stays, this one's is beside.
  readable = original.size() + 10;
  fileops.read = readtothecut;
  shown = load();
  fileops = systemfileops;
  EXPECT_NE(shown.find("Date record is too short\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Saves go to " + (folder / "project.sav.1").string()), std::string::npos) << shown;
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(save(), copy("project.sav.1"));
  EXPECT_EQ(readfile(folder / "project.sav.1"), original + "hGarden\n");
  EXPECT_EQ(readfile(folder / "project.sav"), "hSecond\n" + added + original);

  EXPECT_EQ(readfile(folder / "project.dat"), big);
  EXPECT_EQ(readfile(folder / "project.bak"), "the backup\n");
  EXPECT_FALSE(fs::exists(folder / "project.tmp"));
}

TEST_F(SafeSave, FifoAsTheDataFileIsNotOpenedAndNeverReplaced) {
  ASSERT_EQ(mkfifo((folder / "project.dat").c_str(), 0600), 0);
  // Opening the FIFO for reading would wait for a writer: the load must not.
  EXPECT_EQ(load(), "*** ERROR *** Unable to open " + datpath + ": Not a regular file\n" + "Saves go to " +
                        savpath + ", so that " + datpath + " is not replaced.\n" +
                        "Press any key to continue without prior data" + hidecursor);
  addproject();
  save();
  EXPECT_EQ(fs::status(folder / "project.dat").type(), fs::file_type::fifo);
  EXPECT_EQ(readfile(folder / "project.sav"), added);
}

TEST_F(SafeSave, EveryLineEndOfOtherSystemsEndsARecord) {
  const std::string lf = original + "d                89/12/16                00\ntSecond\nwWaiting\n";
  for (const char* end : {"\r", "\r\n"}) {
    SCOPED_TRACE(end[1] == '\0' ? "CR" : "CR LF");
    std::string other;
    for (char c : lf) other += c == '\n' ? std::string(end) : std::string(1, c);
    writefile(folder / "project.dat", other);
    EXPECT_EQ(load(), "");
    EXPECT_EQ(formatrecords(projectlist), lf);
  }
}

TEST_F(SafeSave, DirectoryChangeAfterTheStartDoesNotMoveTheData) {
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  fs::create_directory("elsewhere");
  writefile(folder / "project.dat", original);
  for (const char* value : {"", "."}) {
    SCOPED_TRACE(std::string("ORG_DATA=\"") + value + "\"");
    setenv("ORG_DATA", value, 1);
    makepaths();
    load();
    fs::current_path(folder / "elsewhere");  // as the file name prompt's "\" does
    addproject();
    EXPECT_EQ(save(), "Writing output file...\nDone.\n");
    fs::current_path(folder.path());
    EXPECT_FALSE(fs::exists(folder / "elsewhere" / "project.dat"));
    EXPECT_EQ(readfile(folder / "project.dat").substr(0, added.size()), added);
  }
  fs::current_path(before);
}

TEST_F(SafeSave, ChangesSavedElsewhereAreMergedAndAFileGoneMissingIsNoChange) {
  writefile(folder / "project.dat", original);
  load();
  addproject();
  writefile(folder / "project.dat", original + "hTheirs\n");
  EXPECT_EQ(save(), "Writing output file...\nMerged with changes saved elsewhere since the file was read.\nDone.\n");
  EXPECT_EQ(readfile(folder / "project.dat"), added + original + "hTheirs\n");
  EXPECT_EQ(basebytes, added + original + "hTheirs\n");

  // Saved since by this planner only: no merge.
  addproject("Mine");
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");

  fs::remove(folder / "project.dat");
  addproject("Again");
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  EXPECT_EQ(readfile(folder / "project.dat"), "hAgain\nhMine\n" + added + original + "hTheirs\n");
}

// Another program's change that keeps the file's size, at the start of a
// large file or far past it, is a change all the same.
TEST_F(SafeSave, ChangesElsewhereOfTheSameSizeAreMergedWhereverTheyAre) {
  std::string large = "hLarge\n";
  for (int i = 0; i < 6000; ++i) {
    char task[80];
    std::snprintf(task, sizeof task, "d                89/12/1589/11/0189/11/3010\ntTask %05d\nw\n", i);
    large += task;
  }
  ASSERT_GT(large.size(), std::size_t(1) << 18);
  struct Case {
    const char* where;
    std::size_t at;
  };
  const Case cases[] = {
      {"first task", large.find("Task 00000") + 9},
      {"last task", large.find("Task 05999") + 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    writefile(folder / "project.dat", large);
    load();
    addproject();
    std::string theirs = large;
    theirs[c.at] = 'X';
    writefile(folder / "project.dat", theirs);
    EXPECT_EQ(save(), "Writing output file...\nMerged with changes saved elsewhere since the file was read.\nDone.\n");
    EXPECT_EQ(readfile(folder / "project.dat"), added + theirs);
    clearprojects();
  }
}

}  // namespace

namespace {

using namespace storetest;

// The sizes of the writes to the temporary file, as a save made them.
std::vector<std::size_t> writesizes;
ssize_t recordwrite(int fd, const void* buffer, size_t count) {
  writesizes.push_back(count);
  return systemfileops.write(fd, buffer, count);
}

TEST_F(SafeSave, LargeSaveGoesInBlocksAndLeavesTheFileItWroteAsTheBase) {
  writefile(folder / "project.dat", original);
  load();
  // Grown far past the room the read of the small file left, then shrunk.
  char name[40];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(name, sizeof name, "A project of a name this long %06d", i);
    addproject(name);
  }
  fileops.write = recordwrite;
  writesizes.clear();
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  fileops = systemfileops;
  const std::string written = readfile(folder / "project.dat");
  ASSERT_GT(written.size(), 3 * FILEBLOCK);
  // Whole blocks but the last.
  ASSERT_EQ(writesizes.size(), (written.size() + FILEBLOCK - 1) / FILEBLOCK);
  for (std::size_t i = 0; i + 1 < writesizes.size(); ++i) EXPECT_EQ(writesizes[i], FILEBLOCK);
  EXPECT_EQ(basebytes, written);

  while (projectlist->next != nullptr) removeproject(projectlist->next);
  changed = 1;
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  EXPECT_EQ(basebytes, readfile(folder / "project.dat"));
  // And no change elsewhere is seen in it: the next save merges nothing.
  addproject("Last");
  EXPECT_EQ(save(), "Writing output file...\nDone.\n");
  EXPECT_EQ(readfile(folder / "project.dat"), "hLast\n" + written.substr(0, written.find('\n') + 1));
}

// The data folder's own files, by name there (whether they exist or not),
// through a link, or as the file project.dat links to; nothing else.
TEST(DataFiles, AreKnownByNameLinkOrTarget) {
  ScratchFolder folder;
  fs::create_directory(folder / "data");
  fs::create_directory(folder / "elsewhere");
  writefile(folder / "elsewhere" / "real.dat", "hP\n");
  writefile(folder / "elsewhere" / "other.dat", "hP\n");
  fs::create_symlink(folder / "elsewhere" / "real.dat", folder / "data" / "project.dat");
  fs::create_symlink(folder / "data" / "project.dat", folder / "elsewhere" / "link");
  const std::string data = (folder / "data").string();
  datpath = data + "/project.dat";
  tmppath = data + "/project.tmp";
  bakpath = data + "/project.bak";
  savpath = data + "/project.sav";
  lckpath = data + "/project.lck";
  const struct {
    std::string path;
    bool datafile;
  } cases[] = {
      {data + "/project.dat", true},
      {data + "/project.bak", true},
      {data + "/project.tmp", true},
      {data + "/project.lck", true},
      {data + "/project.syn", true},
      {data + "/project.sav.3", true},
      {data + "/../data/project.bak", true},
      {(folder / "elsewhere" / "real.dat").string(), true},
      {data + "/../elsewhere/real.dat", true},
      {(folder / "elsewhere" / "link").string(), true},
      {(folder / "elsewhere" / "project.bak").string(), true},  // beside the file project.dat links to
      {(folder / "elsewhere" / "other.dat").string(), false},
      {data + "/report.txt", false},
      {(folder / "project.dat").string(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isdatafile(c.path), c.datafile) << c.path;
}

}  // namespace
