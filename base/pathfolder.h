// The folder part of a path, for the programs that make a file beside
// another or watch the folder that holds one, and the end of a folder name
// that a file name is put behind.
#pragma once

#include <string>

// The folder that holds the file at path: "." for a bare name, "/" for a
// name in the root.
inline std::string folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Ends a folder name with "/"; an empty name (the current directory) stays
// empty.
inline void addbackslash(std::string& directory) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
}
