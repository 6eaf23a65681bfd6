// What an operation that can fail for a reason the user is told gives
// back: done, or not done with the text that says why. Not done may come
// without a text where the user chose not to go on and nothing need be
// said (an overwrite declined).
#pragma once

#include <string>
#include <utility>

struct Outcome {
  bool done = true;
  std::string why;  // not done: the message for the user, or empty
  explicit operator bool() const { return done; }
};

// Not done, for the reason given.
inline Outcome failure(std::string why = {}) { return Outcome{false, std::move(why)}; }
