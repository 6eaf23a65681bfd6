// The data file paths, built from ORG_DATA once at start.
#include "store/datapaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

std::string datpath;
std::string tmppath;
std::string bakpath;
std::string savpath;
std::string lckpath;
std::string synpath;

namespace {

// The directory the planner was started in, ended by "/"; empty when it
// cannot be read (the paths then stay relative).
std::string startdirectory() {
  const std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
  if (!path) return "";
  std::string directory = path.get();
  addbackslash(directory);
  return directory;
}

}  // namespace

void joinname(const char* variable, const char* filename, std::string& result, std::string& message) {
  const char* value = std::getenv(variable);
  message.clear();
  if (value == nullptr) {
    message = std::string("makename:  ") + variable + " -- Environmnent variable not set\n";
    result.clear();
  } else {
    result = value;
    addbackslash(result);
  }
  result += filename;
}

// A relative or empty ORG_DATA (or none) is taken against the directory
// the planner was started in, once: a later change of the current
// directory (the file name prompt's) never moves where data goes.
std::vector<std::string> makepaths() {
  std::vector<std::string> messages;
  std::string message;
  const std::string start = startdirectory();
  const auto absolute = [&](std::string& path) {
    if (path.empty() || path[0] != '/') path.insert(0, start);
  };
  // makename's messages are those of the first three only.
  const struct {
    std::string* path;
    const char* name;
    bool told;
  } files[] = {{&datpath, "project.dat", true},
               {&tmppath, "project.tmp", true},
               {&bakpath, "project.bak", true},
               {&savpath, "project.sav", false},
               {&lckpath, "project.lck", false},
               {&synpath, "project.syn", false}};
  for (const auto& file : files) {
    joinname("ORG_DATA", file.name, *file.path, message);
    absolute(*file.path);
    if (file.told && !message.empty()) messages.push_back(message);
  }
  return messages;
}

namespace {

// The path with every link resolved, or itself where it cannot be.
std::string realpathof(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// The folder that holds path, with every link resolved; empty when it
// cannot be found.
std::string realfolder(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(folderof(path).c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

std::string lastname(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool samefile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool isdatafile(const std::string& path) {
  const std::string name = lastname(path);
  const bool dataname = name == "project.dat" || name == "project.bak" || name == "project.tmp" ||
                        name == "project.lck" || name == "project.syn" || name.rfind("project.sav", 0) == 0;
  const std::string folder = realfolder(path);
  if (dataname && !folder.empty() && (folder == realfolder(datpath) || folder == realfolder(realpathof(datpath))))
    return true;
  // The same file under another name: a link to one of them, or the file
  // project.dat links to.
  struct stat chosen, data;
  if (stat(path.c_str(), &chosen) != 0) return false;
  for (const std::string* file : {&datpath, &bakpath, &tmppath, &savpath, &lckpath, &synpath})
    if (stat(file->c_str(), &data) == 0 && samefile(chosen, data)) return true;
  return false;
}
