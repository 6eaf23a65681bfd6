// The EINTR retry: a call cut short by a signal is made again, any other
// result (success or another failure) is given at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "base/retry.h"

namespace {

TEST(RetryEintr, RepeatsOnlyCallsCutShortBySignals) {
  struct Case {
    const char* name;
    std::vector<int> errors;  // the errno of each failing call before the last
    int last;                 // the last call's result
    int lasterror;
    int calls;
  } cases[] = {
      {"success at once", {}, 7, 0, 1},
      {"two signals, then success", {EINTR, EINTR}, 0, 0, 3},
      {"another failure is not retried", {}, -1, ENOSPC, 1},
      {"a signal, then another failure", {EINTR}, -1, EIO, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    const int result = retryeintr([&] {
      const std::size_t at = std::size_t(calls++);
      if (at < c.errors.size()) {
        errno = c.errors[at];
        return -1;
      }
      errno = c.lasterror;
      return c.last;
    });
    EXPECT_EQ(result, c.last);
    EXPECT_EQ(calls, c.calls);
    if (result < 0) {
      EXPECT_EQ(errno, c.lasterror);
    }
  }
}

}  // namespace
