// The data file paths, built from ORG_DATA once at start.
#include "store/datapaths.h"

#include <cstdlib>

std::string datpath;
std::string tmppath;
std::string bakpath;
std::string savpath;

void addbackslash(std::string& directory) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
}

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

std::vector<std::string> makepaths() {
  std::vector<std::string> messages;
  std::string message;
  const struct {
    std::string* path;
    const char* name;
  } files[] = {{&datpath, "project.dat"}, {&tmppath, "project.tmp"}, {&bakpath, "project.bak"}};
  for (const auto& file : files) {
    joinname("ORG_DATA", file.name, *file.path, message);
    if (!message.empty()) messages.push_back(message);
  }
  joinname("ORG_DATA", "project.sav", savpath, message);
  return messages;
}
