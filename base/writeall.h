// Writing a whole block to a descriptor: a short write goes on with the
// rest, a write cut short by a signal is made again. Async-signal-safe.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/retry.h"

// True when every byte was written; else false with errno set (EIO for a
// write that took nothing).
inline bool writeall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = retryeintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(std::size_t(put));
  }
  return true;
}
