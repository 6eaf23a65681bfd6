// project.syn read and written; each item's task through the store's own
// record rules.
#include "sync/syncstate.h"

#include <cerrno>

#include "store/fileread.h"
#include "store/recordformat.h"

namespace {

constexpr std::string_view HEADER = "duebook sync 1";

// The one project and task of an item's records.
class ItemRecords : public RecordSink {
 public:
  explicit ItemRecords(SyncedItem& item) : item_(item) {}
  void project(const Project& project) override {
    item_.project = std::string(fieldtext(project.name));
    ++projects_;
  }
  void task(const Task& task) override {
    item_.task = task;
    ++tasks_;
  }
  void skipped(const char*, std::string_view) override { bad_ = true; }
  bool whole() const { return projects_ == 1 && tasks_ == 1 && !bad_; }

 private:
  SyncedItem& item_;
  int projects_ = 0;
  int tasks_ = 0;
  bool bad_ = false;
};

bool finishitem(SyncedItem& item, const std::string& records) {
  ItemRecords sink(item);
  takerecords(records, sink);
  return sink.whole() && !item.uid.empty() && !item.file.empty();
}

}  // namespace

bool readsyncstate(const std::string& path, SyncState& state, std::string& error) {
  state = SyncState{};
  std::string bytes;
  int code = 0;
  const StoreStep step = readwhole(path, bytes, code, nullptr, true);
  if (step == StoreStep::open && code == ENOENT) return true;
  if (step != StoreStep::none) {
    error = path + ": " + errortext(code);
    return false;
  }
  std::string_view rest = bytes;
  const auto nextline = [&](std::string_view& line) {
    if (rest.empty()) return false;
    const std::size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return true;
  };
  std::string_view line;
  if (!nextline(line) || line != HEADER || !nextline(line) || line.empty() || line[0] != 'v') {
    error = path + ": not a sync state file";
    return false;
  }
  state.folder = std::string(line.substr(1));
  SyncedItem* item = nullptr;
  std::string records;
  bool good = true;
  while (good && nextline(line)) {
    const char kind = line.empty() ? ' ' : line[0];
    const std::string_view value = line.substr(line.empty() ? 0 : 1);
    if (kind == 'u') {
      good = item == nullptr || finishitem(*item, records);
      item = &state.items.emplace_back();
      item->uid = std::string(value);
      records.clear();
    } else if (item == nullptr) {
      good = false;
    } else if (kind == 'f') {
      item->file = std::string(value);
    } else if (kind == 's') {
      item->fingerprint = std::string(value);
    } else if (kind == 'h' || kind == 'd' || kind == 't' || kind == 'w') {
      records.append(line);
      records += '\n';
    } else {
      good = false;
    }
  }
  if (!good || (item != nullptr && !finishitem(*item, records))) {
    error = path + ": not a sync state file";
    return false;
  }
  return true;
}

std::string formatsyncstate(const SyncState& state) {
  std::string out;
  out.append(HEADER);
  out += "\nv" + state.folder + "\n";
  for (const SyncedItem& item : state.items) {
    out += "u" + item.uid + "\nf" + item.file + "\ns" + item.fingerprint + "\n";
    // The item's task as a data file of one project holds it.
    Project project{};
    setfield(project.name, item.project);
    Task task = item.task;
    task.next = task.prev = nullptr;
    project.tasks = &task;
    appendrecords(out, &project);
  }
  return out;
}
