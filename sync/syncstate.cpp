// project.syn read and written; the items' tasks through the store's own
// record reader and writer.
#include "sync/syncstate.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "store/fileread.h"
#include "store/recordformat.h"

namespace {

constexpr std::string_view HEADER = "duebook sync 1";
constexpr std::string_view RECORDS = "=";

// The tasks of the records part, one project header and one task for each
// item in turn.
class ItemRecords : public RecordSink {
 public:
  explicit ItemRecords(std::vector<SyncedItem>& items) : items_(items) {}
  void project(const Project& project) override {
    if (projects_ < items_.size()) items_[projects_].project = std::string(fieldtext(project.name));
    ++projects_;
  }
  void task(const Task& task) override {
    if (tasks_ + 1 == projects_ && tasks_ < items_.size()) items_[tasks_].task = task;
    ++tasks_;
  }
  void skipped(const char*, std::string_view) override { bad_ = true; }
  bool whole() const { return projects_ == items_.size() && tasks_ == items_.size() && !bad_; }

 private:
  std::vector<SyncedItem>& items_;
  std::size_t projects_ = 0;
  std::size_t tasks_ = 0;
  bool bad_ = false;
};

// "<device> <inode> <size> <modified>", four decimal numbers.
bool readidentity(std::string_view text, FileIdentity& identity) {
  unsigned long long device = 0, inode = 0;
  long long size = 0, modified = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  const auto number = [&](auto& value, bool last) {
    const auto [after, problem] = std::from_chars(at, end, value);
    if (problem != std::errc() || (last ? after != end : after == end || *after != ' ')) return false;
    at = after + (last ? 0 : 1);
    return true;
  };
  if (!number(device, false) || !number(inode, false) || !number(size, false) || !number(modified, true))
    return false;
  identity = FileIdentity{true, dev_t(device), ino_t(inode), off_t(size), modified};
  return true;
}

// The next line of rest, taken off it; false at the end.
bool nextline(std::string_view& rest, std::string_view& line) {
  if (rest.empty()) return false;
  const std::size_t end = rest.find('\n');
  line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return true;
}

// The items' lines, up to the line that begins the records.
bool readitems(std::string_view& rest, std::vector<SyncedItem>& items) {
  std::string_view line;
  while (nextline(rest, line)) {
    if (line == RECORDS) return true;
    const char kind = line.empty() ? ' ' : line[0];
    const std::string_view value = line.substr(line.empty() ? 0 : 1);
    if (kind == 'u') {
      items.emplace_back().uid = std::string(value);
    } else if (items.empty()) {
      return false;
    } else if (kind == 'f') {
      items.back().file = std::string(value);
    } else if (kind == 's') {
      items.back().fingerprint = std::string(value);
    } else if (kind != 'i' || !readidentity(value, items.back().identity)) {
      return false;
    }
  }
  return false;
}

// The header and the folder line, taken off rest; false when they are not
// a state file's.
bool readheader(std::string_view& rest, std::string& folder) {
  std::string_view line;
  if (!nextline(rest, line) || line != HEADER || !nextline(rest, line) || line.empty() || line[0] != 'v') return false;
  folder = std::string(line.substr(1));
  return true;
}

// The bytes of the state file: done (missing set for a file that is not
// there), or why it cannot be read.
Outcome readstatebytes(const std::string& path, std::string& bytes, bool& missing) {
  int code = 0;
  const StoreStep step = readwhole(path, bytes, code, nullptr, true);
  missing = step == StoreStep::open && code == ENOENT;
  if (step == StoreStep::none || missing) return {};
  return failure(path + ": " + errortext(code));
}

}  // namespace

Outcome readsyncstate(const std::string& path, SyncState& state) {
  state = SyncState{};
  std::string bytes;
  bool missing = false;
  if (Outcome read = readstatebytes(path, bytes, missing); !read || missing) return read;
  std::string_view rest = bytes;
  bool good = readheader(rest, state.folder);
  if (good) {
    // An item takes some seven lines of a hundred-odd characters.
    state.items.reserve(rest.size() / 128);
    good = readitems(rest, state.items);
  }
  if (good) {
    ItemRecords sink(state.items);
    takerecords(rest, sink);
    good = sink.whole();
  }
  for (const SyncedItem& item : state.items) good = good && !item.uid.empty() && !item.file.empty();
  if (!good) {
    state = SyncState{};
    return failure(path + ": not a sync state file");
  }
  return {};
}

std::string formatsyncstate(const SyncState& state) {
  std::string out;
  out.append(HEADER);
  out += "\nv" + state.folder + "\n";
  for (const SyncedItem& item : state.items) {
    out += "u" + item.uid + "\nf" + item.file + "\ns" + item.fingerprint + "\n";
    if (item.identity.exists) {
      char line[96];
      std::snprintf(line, sizeof line, "i%llu %llu %lld %lld\n", static_cast<unsigned long long>(item.identity.device),
                    static_cast<unsigned long long>(item.identity.inode), static_cast<long long>(item.identity.size),
                    item.identity.modified);
      out += line;
    }
  }
  out.append(RECORDS);
  out += '\n';
  // The items' tasks in their order, as a data file of one project for
  // each holds them.
  for (const SyncedItem& item : state.items) {
    Project project{};
    setfield(project.name, item.project);
    Task task = item.task;
    task.next = task.prev = nullptr;
    project.tasks = &task;
    appendrecords(out, &project);
  }
  return out;
}
