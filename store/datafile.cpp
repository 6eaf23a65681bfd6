// The load and the save of the data file, and the folder's rules around
// them: a file not read whole is never replaced, and what another program
// saved meanwhile is merged rather than overwritten.
#include "store/datafile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/pathfolder.h"
#include "store/datapaths.h"
#include "store/fileops.h"
#include "store/fileread.h"
#include "store/merge.h"
#include "store/recordformat.h"
#include "store/safereplace.h"

std::string basebytes;
bool datanotread = false;
std::string copypath;

namespace {

// What the data file was when it was read: a save replaces it only when it
// still is.
PathState datastate;

// Builds the records of a load: projects appended to a list, each
// project's tasks linked in one go when the project is complete.
class ListBuilder : public RecordSink {
 public:
  ListBuilder(Project*& list, StoreReport& report) : list_(list), report_(report) {
    for (last_ = list; last_ != nullptr && last_->next != nullptr;) last_ = last_->next;
  }

  void project(const Project& read) override {
    endproject();
    Project* created = newprojectrecord();
    *created = read;
    appendto(list_, last_, created);
  }
  void task(const Task& read) override {
    pending_.push_back(copytaskrecord(read));
  }
  void skipped(const char* message, std::string_view record) override { noteskipped(report_, message, record); }

  void endproject() {
    if (last_ != nullptr && !pending_.empty()) addtasks(last_, pending_);
    pending_.clear();
  }

 private:
  Project*& list_;
  StoreReport& report_;
  Project* last_ = nullptr;
  std::vector<Task*> pending_;
};

// After the notes of skipped records, one key wait for all of them.
void notekeywait(StoreReport& report) {
  if (report.skipped != 0) addnote(report, "Press any key to continue.", true);
}

// A load starts from nothing: no records, no base, no copy of its own.
void startload() {
  clearprojects();
  basebytes.clear();
  changed = 0;
  datanotread = false;
  copypath.clear();
}

// The names a copy may take: savpath, savpath.1, savpath.2, ... up to a
// limit, so that a folder full of them ends the search.
constexpr int COPYNAMES = 10000;

std::string copyname(int number) { return number == 0 ? savpath : savpath + "." + std::to_string(number); }

// Where the run's next copy goes: its own, or the first free name now.
std::string nextcopypath() {
  if (!copypath.empty()) return copypath;
  for (int number = 0; number < COPYNAMES; ++number) {
    struct stat status;
    if (lstat(copyname(number).c_str(), &status) != 0 && errno == ENOENT) return copyname(number);
  }
  return savpath;
}

void notesavcopy(StoreReport& report, const std::string& path) {
  report.notes.push_back(
      {"Saves go to " + nextcopypath() + ", so that " + path + " is not replaced.\n", false, true});
}

// Writes the records in memory to fd a block at a time: a save needs no
// text of the whole file beside the base.
bool putdata(int fd) {
  return putrecords(projectlist, FILEBLOCK, [fd](std::string_view block) { return writeblocks(fd, block); });
}

// The base once a save wrote the file: the same text made again from the
// same records in the base's own memory (its read left room to grow), so a
// save takes no fresh memory. Should memory run out midway, saves go beside.
void renewbase() {
  datanotread = true;
  basebytes.clear();
  appendrecords(basebytes, projectlist);
  datanotread = false;
}

// The run's first copy: the first name no file, link or copy of another run
// has, made anew there.
bool writefirstcopy(StoreReport& report) {
  for (int number = 0;; ++number) {
    const std::string name = copyname(number);
    int error = 0;
    const StoreStep step = writenewfile(name, putdata, error);
    if (step == StoreStep::none) {
      copypath = name;
      return true;
    }
    if (step != StoreStep::open || error != EEXIST || number + 1 == COPYNAMES) {
      notefailure(report, step, name, error);
      return false;
    }
  }
}

// The data in memory to the run's copy (copypath): private (0600). The
// first one takes a free name; later ones replace it by way of a new
// temporary file. False when it failed (noted).
bool writecopy(StoreReport& report) {
  if (copypath.empty()) {
    if (!writefirstcopy(report)) return false;
  } else {
    int error = 0;
    const StoreStep step = writefile(tmppath, putdata, error);
    if (step != StoreStep::none) {
      notefailure(report, step, tmppath, error);
      return false;
    }
    if (fileops.rename(tmppath.c_str(), copypath.c_str()) != 0) {
      notefailure(report, StoreStep::rename, tmppath, errno);
      fileops.unlink(tmppath.c_str());
      return false;
    }
  }
  syncfolder(folderof(copypath));
  return true;
}

// The data to the run's copy instead of the data file, with a note that
// names the copy between before and after. False when it failed (noted).
bool savebeside(StoreReport& report, const std::string& before, const std::string& after) {
  if (!writecopy(report)) return false;
  addnote(report, before + copypath + after);
  report.beside = true;
  return true;
}

// The number of a copy's file name: 0 for savpath's own, n for savpath.n
// (digits without a leading zero); -1 for any other name.
long copynumber(std::string_view name, std::string_view own) {
  if (!name.starts_with(own)) return -1;
  name.remove_prefix(own.size());
  if (name.empty()) return 0;
  if (name.size() < 2 || name.size() > 9 || name[0] != '.' || name[1] == '0') return -1;
  long number = 0;
  for (const char digit : name.substr(1)) {
    if (!isasciidigit(digit)) return -1;
    number = number * 10 + (digit - '0');
  }
  return number;
}

// Why bytes another program saved cannot be merged, or empty when they
// can: every line must be a record the load takes, the last one whole, and
// a file of no records (nothing, NULs, blanks) while the base held projects
// is one cut to nothing.
std::string notreadwhole(std::string_view bytes) {
  if (bytes.find_first_not_of(std::string_view(" \0\r\n", 4)) == std::string_view::npos)
    return countrecords(basebytes).projects != 0 ? "it is empty" : "";
  std::size_t line = 0;
  std::string_view record;
  if (!allrecords(bytes, line, record)) return "line " + std::to_string(line) + " is not a record";
  return "";
}

// Reads the data file again before it is replaced: when it is not the base
// any more, another program or machine saved since, and its records are
// merged into projectlist, whose new base they are. A file gone missing is
// no change. False when the file cannot be read: the save must not go on.
bool mergeifchanged(const std::string& path, const Project* keep, FileIdentity& read, StoreReport& report) {
  std::string ondisk;
  int error = 0;
  bool same = false;
  read = {};
  // Compared first; read whole only when it differs.
  StoreStep step = filematches(path, basebytes, same, error, &read);
  if (step == StoreStep::none && !same) step = readwhole(path, ondisk, error, &read, true);
  if (step == StoreStep::open && error == ENOENT) return true;
  if (step != StoreStep::none) {
    notefailure(report, StoreStep::read, path, error);
    return false;
  }
  if (same || ondisk == basebytes) return true;
  if (const std::string why = notreadwhole(ondisk); !why.empty()) {
    // Merging what was not read whole would drop what it lost: this save
    // and every later one of the run go to the run's copy.
    datanotread = true;
    savebeside(report, path + " was changed elsewhere and could not be read whole (" + why + "): saved to ", "\n");
    return false;
  }
  StoreReport ignored;
  Project* theirs = nullptr;
  Project* base = nullptr;
  buildprojects(ondisk, theirs, ignored);
  buildprojects(basebytes, base, ignored);
  projectlist = mergeprojects(base, projectlist, theirs, keep);
  // The data holds the file's changes now: were this save to fail, the next
  // one must not count them as this planner's own additions again.
  basebytes = std::move(ondisk);
  report.merged = true;
  return true;
}

}  // namespace

void buildprojects(std::string_view bytes, Project*& list, StoreReport& report) {
  ListBuilder builder(list, report);
  takerecords(bytes, builder);
  builder.endproject();
}

StoreReport loadfile(const std::string& path) {
  startload();
  StoreReport report;
  std::string bytes;
  int error = 0;
  // Taken before the read: a link planted after it is one at the save.
  datastate = pathstate(path);
  const StoreStep step = readwhole(path, bytes, error);
  if (step == StoreStep::none) {
    buildprojects(bytes, projectlist, report);
    basebytes = std::move(bytes);
    notekeywait(report);
    return report;
  }
  if (step == StoreStep::open) {
    // A file that is there but cannot be read must not be replaced by the
    // little this run will have: saves go to the run's copy.
    if (error == ENOENT) {
      notemissing(report, step, path);
    } else {
      notefailure(report, step, path, error);
      notesavcopy(report, path);
      datanotread = true;
    }
    addnote(report, "Press any key to continue without prior data", true);
    return report;
  }
  // What was read is kept, but the file is not whole: say so.
  buildprojects(bytes, projectlist, report);
  notefailure(report, step, path, error);
  notesavcopy(report, path);
  datanotread = true;
  addnote(report, "Press any key to continue.", true);
  notekeywait(report);
  return report;
}

// How often a save begins anew when another program puts its own file in
// place while the save runs, before it writes project.sav instead.
constexpr int SAVETRIES = 3;

StoreReport savefile(const std::string& path, const Project* keep) {
  StoreReport report;
  if (datanotread) {
    savebeside(report, "*** WARNING *** " + path + " was not read whole: the data is written to ", " instead\n");
    return report;
  }
  for (int attempt = 0; attempt < SAVETRIES; ++attempt) {
    // Not what it was at the load (a link planted in a shared folder, a
    // link pointed elsewhere): neither replaced nor written through. Each
    // try looks again: a file put in place meanwhile may be such a link.
    const PathState now = pathstate(path);
    if (const Outcome replaceable = notasread(datastate, now); !replaceable) {
      // The link's text is another's: shown as stored.
      if (savebeside(report, "*** WARNING *** " + path + " " + replaceable.why + ": the data is written to ",
                     " instead\n"))
        report.notes.back().recordlength = report.notes.back().text.size() - 1;
      return report;
    }
    const std::string target = now.kind == PathKind::link ? now.target : path;
    const std::string temporary = target == path ? tmppath : folderof(target) + "/project.tmp";
    // A link's backup is made beside its target, so that it is never a
    // name in this folder of a file elsewhere.
    const std::string backup = target == path ? bakpath : folderof(target) + "/project.bak";

    // The file as it is now merged in, and what was read of it noted, so
    // that its replacement is known to take the place of that very file.
    FileIdentity read;
    if (!mergeifchanged(target, keep, read, report)) return report;

    const FileMode mode = modeof(target);
    int error = 0;
    const StoreStep step = writefile(temporary, putdata, error, &mode);
    if (step != StoreStep::none) {
      notefailure(report, step, temporary, error);
      return report;
    }
    switch (replacekeepingbak(target, temporary, backup, mode, read, report)) {
      case Replaced::done:
        renewbase();  // the bytes written are the base now
        if (target == path) datastate.kind = PathKind::regular;  // and what the file is
        return report;
      case Replaced::failed:
        return report;
      case Replaced::raced:
        break;  // another program's file is in place: merged at the next try
    }
  }
  datanotread = true;
  savebeside(report, path + " was replaced by another program during each of " + std::to_string(SAVETRIES) +
                         " saves: the data is written to ",
             " instead\n");
  return report;
}

std::vector<std::string> hangupcopies() {
  const std::string folder = folderof(savpath);
  const std::string own = savpath.substr(savpath.rfind('/') + 1);
  std::vector<std::pair<long, std::string>> found;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (listing)
    while (const dirent* entry = readdir(listing.get()))
      if (const long number = copynumber(entry->d_name, own); number >= 0) found.emplace_back(number, entry->d_name);
  std::sort(found.begin(), found.end());
  // Only files: a link or a folder of such a name is none of the planner's.
  std::vector<std::string> copies;
  for (const auto& [number, name] : found) {
    struct stat status;
    const std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) copies.push_back(path);
  }
  return copies;
}

// Runs after the terminal went away: no notes, and no exit of its own.
int savehangup() try {
  if (changed == 0) return 1;
  StoreReport ignored;
  return writecopy(ignored) ? 1 : 0;
} catch (const std::bad_alloc&) {
  fileops.unlink(tmppath.c_str());
  return 0;
}
