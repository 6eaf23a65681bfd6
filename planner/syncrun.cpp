// The planner's syncs, with their messages.
#include "planner/syncrun.h"

#include <optional>
#include <string>

#include "console/keys.h"
#include "console/output.h"
#include "planner/storenotes.h"
#include "planner/undo.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "sync/vdirsync.h"

namespace {

// The planner syncs with this folder (set at start); empty: it does not.
std::string plannerfolder;
// The run of the last sync, until its state is written.
std::optional<SyncRun> pending;

void showproblem(const std::string& problem) {
  conwrite("*** WARNING *** Sync: ");
  conwritestored(problem);
  conwrite("\n");
}

void showproblems(const SyncRun& run) {
  for (const std::string& problem : run.errors) showproblem(problem);
}

}  // namespace

void syncatstart(const char* today) {
  // Read once: the folder it names is the planner's for the run. One that
  // cannot be read is said, and the run syncs with nothing.
  SyncState old;
  if (const Outcome read = readsyncstate(synpath, old); !read) {
    showproblem(read.why);
    pressanykey();
    return;
  }
  plannerfolder = old.folder;
  if (plannerfolder.empty()) return;
  const SyncRun run = syncvdir(plannerfolder, old, today);
  showproblems(run);
  bool saved = true;
  if (!run.failed && run.taken > 0) {
    const StoreReport report = savefile(datpath);
    shownotes(report);
    saved = report.failed == StoreStep::none && !report.beside;
    if (saved) changed = 0;
  }
  const Outcome written = run.failed || !saved ? Outcome{} : writesyncstate(run);
  if (!written) showproblem(written.why);
  if (!run.errors.empty() || !saved || !written) pressanykey();
}

void syncbeforesave(const char* today) {
  pending.reset();
  if (plannerfolder.empty()) return;
  SyncRun run = syncvdir(plannerfolder, synpath, today);
  if (run.taken > 0) endundo();  // the tasks are the sync's now
  showproblems(run);
  if (!run.failed) pending = std::move(run);
}

void syncaftersave(bool saved) {
  if (!pending) return;
  const SyncRun run = std::move(*pending);
  pending.reset();
  if (!saved) return;
  if (const Outcome written = writesyncstate(run); !written) showproblem(written.why);
}

Outcome writesyncstate(const SyncRun& run) { return run.statechanged ? savesyncstate(run, synpath) : Outcome{}; }
