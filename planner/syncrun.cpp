// The sync's command and the planner's syncs, with their messages.
#include "planner/syncrun.h"

#include <sys/stat.h>
#include <sysexits.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "console/keys.h"
#include "console/output.h"
#include "planner/loadsave.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "store/folderlock.h"
#include "sync/vdirsync.h"

namespace {

constexpr int exitdone = 0;
constexpr int exitfailed = 1;

// The planner syncs with this folder (set at start); empty: it does not.
std::string plannerfolder;
// The run of the last sync, until its state is written.
std::optional<SyncRun> pending;

SyncRun runsync(const std::string& folder) {
  char today[9];
  startdate(today);
  return syncvdir(folder, synpath, today);
}

// The absolute path of the vdir; empty, with the reason on standard
// error, when it is no folder a state line can name.
std::string vdirpath(const char* folder) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(folder, nullptr), &std::free);
  struct stat status;
  if (!real || stat(real.get(), &status) != 0) {
    std::fprintf(stderr, "duebook: %s: %s\n", folder, std::strerror(errno));
    return {};
  }
  if (!S_ISDIR(status.st_mode)) {
    std::fprintf(stderr, "duebook: %s: %s\n", folder, std::strerror(ENOTDIR));
    return {};
  }
  const std::string path = real.get();
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      std::fprintf(stderr, "duebook: %s: a folder name with a control character cannot be synced\n", folder);
      return {};
    }
  return path;
}

// A save of the command: true when project.dat itself was written.
bool savequietly() {
  const StoreReport report = savefile(datpath);
  for (const StoreNote& note : report.notes) writenote(note);
  return report.failed == StoreStep::none && !report.beside;
}

bool writestate(const SyncRun& run, std::string& error) {
  return !run.statechanged || savesyncstate(run, synpath, error);
}

void showproblems(const SyncRun& run) {
  for (const std::string& error : run.errors) {
    conwrite("*** WARNING *** Sync: ");
    conwritestored(error);
    conwrite("\n");
  }
}

}  // namespace

int syncfolder(const char* folder) {
  const std::string vdir = vdirpath(folder);
  if (vdir.empty()) return exitfailed;
  const FolderLocks locks = lockdatafolders(datpath, lckpath);
  if (locks.state != LOCKTAKEN && locks.state != LOCKNONE) {
    errwritestored(locks.refusal);
    return locks.state == LOCKINUSE ? EX_TEMPFAIL : exitfailed;
  }
  for (const std::string& warning : locks.warnings) errwritestored(warning);
  if (!writeloadnotes(loadrecords())) return exitfailed;
  const SyncRun run = runsync(vdir);
  for (const std::string& error : run.errors) {
    std::fputs("duebook: ", stderr);
    errwritestored(error);
    std::fputs("\n", stderr);
  }
  if (run.failed) return exitfailed;
  if (changed != 0 && !savequietly()) return exitfailed;
  std::string error;
  if (!writestate(run, error)) {
    std::fprintf(stderr, "duebook: %s\n", error.c_str());
    return exitfailed;
  }
  if (const std::string counts = synccounts(run); !counts.empty()) conwrite(counts + "\n");
  if (!conflush()) {
    std::fprintf(stderr, "duebook: cannot write standard output: %s\n", std::strerror(errno));
    return exitfailed;
  }
  return run.errors.empty() ? exitdone : exitfailed;
}

void syncatstart() {
  plannerfolder = syncedfolder(synpath);
  if (plannerfolder.empty()) return;
  const SyncRun run = runsync(plannerfolder);
  showproblems(run);
  bool saved = true;
  if (!run.failed && run.taken > 0) {
    const StoreReport report = savefile(datpath);
    for (const StoreNote& note : report.notes) conwrite(note.text);
    saved = report.failed == StoreStep::none && !report.beside;
    if (saved) changed = 0;
  }
  std::string error;
  if (!run.failed && saved && !writestate(run, error)) {
    conwrite("*** WARNING *** Sync: ");
    conwritestored(error);
    conwrite("\n");
  }
  if (!run.errors.empty() || !saved || !error.empty()) pressanykey();
}

void syncbeforesave() {
  pending.reset();
  if (plannerfolder.empty()) return;
  SyncRun run = runsync(plannerfolder);
  showproblems(run);
  if (!run.failed) pending = std::move(run);
}

void syncaftersave(bool saved) {
  if (!pending) return;
  const SyncRun run = std::move(*pending);
  pending.reset();
  if (!saved) return;
  std::string error;
  if (!writestate(run, error)) {
    conwrite("*** WARNING *** Sync: ");
    conwritestored(error);
    conwrite("\n");
  }
}
