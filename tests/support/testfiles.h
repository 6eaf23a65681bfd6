// Files and scratch folders for tests: a file read or written whole, what
// a call writes to standard output, and a fresh folder that goes, with
// everything in it, when the test is over.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace testfiles {

namespace fs = std::filesystem;

// The bytes of a file; empty when it cannot be read.
std::string readfile(const fs::path& path);
// The bytes of a file, or nothing when it cannot be opened.
std::optional<std::string> tryreadfile(const fs::path& path);
// Makes the file hold exactly bytes (created when missing); false when it
// could not be written.
bool writefile(const fs::path& path, std::string_view bytes);

// Redirects a descriptor (standard output by default) to a temporary file
// for the life of the object; text() gives what was written. What stdout
// and stderr buffered is flushed before the redirection and before it ends.
class Capture {
 public:
  explicit Capture(int fd = 1);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Ends the redirection; gives the bytes written meanwhile.
  std::string text();

 private:
  void restore();
  int fd_;
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

// Runs the call with standard output captured; gives the bytes written.
std::string capturestdout(const std::function<void()>& call);

// A new folder "prefix-XXXXXX" in the system's temporary folder, named by
// its canonical path. It is removed with all it holds when the object goes,
// permissions that a test took away from its folders given back first,
// unless keep() asked for it to stay (to look at after a failure).
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "duebook-test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

}  // namespace testfiles
