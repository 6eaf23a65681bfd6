/*
 * Moves whole files in and out as bytes, collects what a call writes to a descriptor, and makes
 * and clears scratch folders. A capture points the descriptor at a temporary file and keeps a
 * duplicate of the old target, which both text() and the destructor put back through restore(). A
 * scratch folder goes with its object unless it is kept.
 */
#include "tests/support/testfiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace testfiles {

std::optional<std::string> tryreadfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string readfile(const fs::path& path) { return tryreadfile(path).value_or(""); }

bool writefile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the result.
  out.close();
  return !out.fail();
}

Capture::Capture(int fd) : fd_(fd) {
  std::fflush(stdout);
  std::fflush(stderr);
  file_ = std::tmpfile();
  if (file_ == nullptr) std::abort();
  saved_ = dup(fd_);
  dup2(fileno(file_), fd_);
}

Capture::~Capture() {
  restore();
  std::fclose(file_);
}

void Capture::restore() {
  // A second call does nothing, which lets the destructor follow text().
  if (saved_ < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_, fd_);
  close(saved_);
  saved_ = -1;
}

std::string Capture::text() {
  restore();
  // The duplicated descriptor shares its file position with file_, which stands behind the last
  // byte written.
  std::rewind(file_);
  std::string bytes;
  char block[4096];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, file_)) > 0) bytes.append(block, n);
  return bytes;
}

std::string capturestdout(const std::function<void()>& call) {
  Capture out;
  call();
  return out.text();
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern = (fs::temp_directory_path() / prefix).string() + "-XXXXXX";
  // mkdtemp puts the real name into pattern in place of the six X.
  if (mkdtemp(pattern.data()) == nullptr) {
    // Every test of the program needs its folder: nothing can go on.
    std::perror(("no scratch folder " + pattern).c_str());
    std::abort();
  }
  path_ = fs::canonical(pattern);
}

namespace {

// Gives the owner every right on the folder and the folders below it, each
// before it is entered, so that remove_all can reach and delete everything.
void makeremovable(const fs::path& top) {
  std::error_code ignored;
  const auto all = fs::perms::owner_all;
  fs::permissions(top, all, fs::perm_options::add, ignored);
  std::error_code walk;
  for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, walk), end;
       !walk && it != end; it.increment(walk)) {
    // A link is skipped because changing permissions through it could reach a target outside the
    // folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), all, fs::perm_options::add, ignored);
  }
}

}  // namespace

ScratchFolder::~ScratchFolder() {
  if (keep_) {
    std::fprintf(stderr, "kept %s\n", path_.c_str());
    return;
  }
  makeremovable(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace testfiles
