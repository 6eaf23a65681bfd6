// One retry for the one quirk of the system calls: a call cut short by a
// signal fails with EINTR and is simply made again.
#pragma once

#include <cerrno>

// Makes the call until it gives anything but a failure (a negative result)
// with EINTR; gives that result. The call is made at least once.
template <typename Call>
auto retryeintr(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}
