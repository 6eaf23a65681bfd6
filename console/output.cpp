// Standard output of both programs: code page 437 to UTF-8, the screen
// model, and a flush per call on a terminal.
#include "console/output.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/codepage.h"
#include "console/screenmodel.h"

namespace {

bool stdoutisterminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

}  // namespace

void conwrite(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() + 8);
  for (unsigned char c : bytes) {
    if (c < 128)
      utf8 += char(c);
    else
      utf8 += cp437utf8(c);
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  if (screenmodelactive()) screenmodelfeed(utf8);
  if (stdoutisterminal()) std::fflush(stdout);
}

void conprintf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (size_t(length) < sizeof small) {
    conwrite(std::string_view(small, size_t(length)));
  } else {
    std::string large(size_t(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    large.resize(size_t(length));
    conwrite(large);
  }
  va_end(again);
}

void conflush() { std::fflush(stdout); }
