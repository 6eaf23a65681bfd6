// The streaming floor of a report: reads the file in large blocks, finds
// every line end and writes one line for each line read (the line itself,
// behind a report-like prefix), in large blocks. No report can do less
// work than this and still look at every record.
//
// usage: floor FILE  (the lines go to standard output)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/retry.h"
#include "base/writeall.h"

namespace {

constexpr std::size_t blocksize = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> in(blocksize);
  std::string out;
  out.reserve(blocksize + 4096);
  std::string partial;  // a line cut by the end of a block
  for (;;) {
    const ssize_t got = retryeintr([&] { return ::read(fd, in.data(), in.size()); });
    if (got <= 0) break;
    const char* at = in.data();
    const char* end = at + got;
    while (at < end) {
      const auto* lf = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
      if (lf == nullptr) {
        partial.append(at, end);
        break;
      }
      out += "   Task:  ";
      if (!partial.empty()) {
        out += partial;
        partial.clear();
      }
      out.append(at, lf + 1);
      at = lf + 1;
    }
    if (out.size() >= blocksize) {
      if (!writeall(STDOUT_FILENO, out)) return 1;
      out.clear();
    }
  }
  if (!partial.empty()) {
    out += "   Task:  " + partial + "\n";
  }
  close(fd);
  return writeall(STDOUT_FILENO, out) ? 0 : 1;
}
