// The folder of items: listed, read, written and deleted through the
// store's file calls.
#include "sync/vdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unordered_set>

#include "base/ascii.h"
#include "base/pathfolder.h"
#include "store/fileops.h"
#include "store/fileread.h"
#include "store/safereplace.h"
#include "store/taskuid.h"

namespace {

// The folder is taken by value, so the separator goes onto a copy and the caller's string keeps
// its form.
std::string pathin(std::string folder, const std::string& file) {
  addbackslash(folder);
  return folder + file;
}

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};
using OpenDir = std::unique_ptr<DIR, CloseDir>;

// The names of the folder's ".ics" files, sorted.
std::vector<std::string> icsfiles(DIR* dir) {
  // readdir gives names in no set order. Sorting them makes each run alike and settles which of
  // two files with one UID readvdir keeps. The leading-dot test also passes over the temporaries
  // writeitem makes.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name[0] != '.' && name.ends_with(".ics")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A name a state line can hold: no control character.
bool plainname(std::string_view text) {
  // The state file holds one value to a line, so a line break in a UID or file name would split
  // its entry, and readsyncstate refuses an empty one.
  return !text.empty() && !hascontrol(text);
}

}  // namespace

std::string fingerprint(std::string_view bytes) {
  // Sixteen hex digits and the terminator; the zero padding keeps every fingerprint the same
  // length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv1a(FNVSTART, bytes)));
  return text;
}

icalcomponent* VdirItem::parse() {
  if (!calendar && !bytes.empty()) {
    calendar = parsecalendar(bytes);
    todo = calendar ? todoof(calendar.get()) : nullptr;
    std::string().swap(bytes);
  }
  return todo;
}

Outcome readvdir(const std::string& folder, const std::unordered_map<std::string_view, KnownItem>& known, Vdir& vdir) {
  const OpenDir dir(opendir(folder.c_str()));
  if (!dir) return failure(folder + ": " + std::strerror(errno));
  std::vector<std::string> names = icsfiles(dir.get());
  std::unordered_set<std::string> uids;
  // Known files are looked at by name in the folder, not by their whole path.
  const auto identityin = [&](const std::string& name) {
    struct stat status;
    return fstatat(dirfd(dir.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? identityof(status)
                                                                                      : FileIdentity{};
  };
  for (std::string& name : names) {
    VdirItem item;
    const auto same = known.find(name);
    // Cheapest test first: a matching identity saves the read, a matching fingerprint saves the
    // parse, and only what is left is parsed.
    if (same != known.end() && same->second.identity.exists && identityin(name) == same->second.identity) {
      // As last synced: not read again.
      item.fingerprint = std::string(same->second.fingerprint);
      item.uid = std::string(same->second.uid);
      item.identity = same->second.identity;
      item.file = std::move(name);
    } else {
      const std::string path = pathin(folder, name);
      item.file = name;
      int readerror = 0;
      const StoreStep step = readwhole(path, item.bytes, readerror, &item.identity, true);
      if (step == StoreStep::open && readerror == ENOENT) continue;  // gone since it was listed
      if (step != StoreStep::none) {
        vdir.badfiles.push_back(name);
        vdir.errors.push_back(path + ": " + errortext(readerror) + "; left alone");
        continue;
      }
      // Must come before parse(), which empties the bytes.
      item.fingerprint = fingerprint(item.bytes);
      // Touched or rewritten with the same content: the UID is taken from the last sync, and the
      // bytes stay in the item for a later parse().
      if (same != known.end() && same->second.fingerprint == item.fingerprint) {
        item.uid = same->second.uid;
      } else {
        item.parse();
        if (item.calendar && !hastodo(item.calendar.get())) continue;  // an event, a journal: not ours
        if (item.todo != nullptr) item.uid = uidof(item.todo);
        if (item.todo == nullptr || !plainname(item.uid) || !plainname(name)) {
          vdir.badfiles.push_back(name);
          vdir.errors.push_back(path + ": not an iCalendar file with one VTODO; left alone");
          continue;
        }
      }
    }
    // The first file in name order keeps the UID: if a.ics and b.ics share one, b.ics is reported.
    // item.file is used because name may have been moved from above.
    if (!uids.insert(item.uid).second) {
      vdir.badfiles.push_back(item.file);
      vdir.errors.push_back(pathin(folder, item.file) + ": holds the UID of another file; left alone");
      continue;
    }
    vdir.items.push_back(std::move(item));
  }
  return {};
}

Outcome writeitem(const std::string& folder, const std::string& file, std::string_view bytes) {
  const std::string path = pathin(folder, file);
  // In the same folder, so that the rename stays within one file system and replaces the old file
  // in one step.
  const std::string temporary = pathin(folder, "." + file + ".tmp");
  const FileMode mode = modeof(path);
  int code = 0;
  if (writefile(temporary, bytes, code, &mode) != StoreStep::none || fileops.rename(temporary.c_str(), path.c_str()) != 0) {
    // code is still 0 when the write succeeded and the rename failed; errno is taken before unlink
    // can change it.
    if (code == 0) code = errno;
    fileops.unlink(temporary.c_str());
    return failure(path + ": " + errortext(code));
  }
  return {};
}

FileIdentity settled(const FileIdentity& identity) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
  // Two seconds in nanoseconds. With the clock at 10 s, a file modified at 8.5 s gets no identity
  // and one modified at 8 s keeps its own; a time in the future gets none either.
  return identity.modified > nanoseconds - 2000000000LL ? FileIdentity{} : identity;
}

Outcome deleteitem(const std::string& folder, const std::string& file) {
  const std::string path = pathin(folder, file);
  if (fileops.unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return failure(path + ": " + std::strerror(errno));
}

std::string itemfilename(const std::string& folder, const std::string& uid) {
  std::string stem;
  for (const char c : uid)
    if (isasciidigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' || c == '.' || c == '_' || c == '-') stem += c;
  // icsfiles would pass over a name with a leading dot, so ".x" becomes "item.x"; a UID with no
  // usable character becomes "item".
  if (stem.empty() || stem[0] == '.') stem.insert(0, "item");
  struct stat status;
  std::string name = stem + ".ics";
  // With "ab1.ics" present, the UID "a/b:1" gives "ab1-2.ics". lstat counts a dangling link as
  // taken. Nothing is created here, so the name is not reserved until the file is written.
  for (int n = 2; lstat(pathin(folder, name).c_str(), &status) == 0; ++n) name = stem + "-" + std::to_string(n) + ".ics";
  return name;
}
