// The planner's syncs, with their messages.
#include "planner/syncrun.h"

#include <optional>
#include <string>

#include "console/keys.h"
#include "console/output.h"
#include "store/datafile.h"
#include "store/datapaths.h"
#include "sync/vdirsync.h"

namespace {

// The planner syncs with this folder (set at start); empty: it does not.
std::string plannerfolder;
// The run of the last sync, until its state is written.
std::optional<SyncRun> pending;

void showproblems(const SyncRun& run) {
  for (const std::string& error : run.errors) {
    conwrite("*** WARNING *** Sync: ");
    conwritestored(error);
    conwrite("\n");
  }
}

}  // namespace

void syncatstart(const char* today) {
  plannerfolder = syncedfolder(synpath);
  if (plannerfolder.empty()) return;
  const SyncRun run = syncvdir(plannerfolder, synpath, today);
  showproblems(run);
  bool saved = true;
  if (!run.failed && run.taken > 0) {
    const StoreReport report = savefile(datpath);
    for (const StoreNote& note : report.notes) conwrite(note.text);
    saved = report.failed == StoreStep::none && !report.beside;
    if (saved) changed = 0;
  }
  std::string error;
  if (!run.failed && saved && !writesyncstate(run, error)) {
    conwrite("*** WARNING *** Sync: ");
    conwritestored(error);
    conwrite("\n");
  }
  if (!run.errors.empty() || !saved || !error.empty()) pressanykey();
}

void syncbeforesave(const char* today) {
  pending.reset();
  if (plannerfolder.empty()) return;
  SyncRun run = syncvdir(plannerfolder, synpath, today);
  showproblems(run);
  if (!run.failed) pending = std::move(run);
}

void syncaftersave(bool saved) {
  if (!pending) return;
  const SyncRun run = std::move(*pending);
  pending.reset();
  if (!saved) return;
  std::string error;
  if (!writesyncstate(run, error)) {
    conwrite("*** WARNING *** Sync: ");
    conwritestored(error);
    conwrite("\n");
  }
}

bool writesyncstate(const SyncRun& run, std::string& error) {
  return !run.statechanged || savesyncstate(run, synpath, error);
}
