// Standard output of both programs: code page 437 to UTF-8, the screen
// model, and on a terminal each call's bytes written before it returns,
// through the console's own description of the terminal (terminalio.h);
// anything else through the stream, block-buffered.
#include "console/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/writeall.h"
#include "base/codepage.h"
#include "console/overlay.h"
#include "console/screenmodel.h"
#include "console/terminalio.h"

namespace {

bool stdoutisterminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

// On a terminal, the bytes of the call being made, written when it ends.
std::string batch;
// The error number of the first write to the terminal that failed, kept for
// conflush; set as well when the program ends and writes no more to it.
int terminalfailure = 0;
bool terminalcut = false;

void sendbatch() {
  // Taken out first: a write that ends the program leaves nothing half sent
  // for anyone else.
  const std::string bytes = std::exchange(batch, {});
  if (terminalcut || bytes.empty()) return;
  if (!terminalwrite(bytes) && terminalfailure == 0) terminalfailure = errno;
}

// Not on a terminal, a long part (a report's block) goes out in one write
// after what is buffered, not copied through the stream's buffer.
constexpr std::size_t directwrite = 16 * 1024;

// The error number of a direct write that failed, kept for conflush as the
// stream keeps its own error.
int directwritefailure = 0;
// The same for the stream, taken when its error first shows.
int streamfailure = 0;
bool failuretold = false;

void notestream() {
  if (streamfailure == 0 && std::ferror(stdout) != 0) streamfailure = errno != 0 ? errno : EIO;
}

int outputfailure() { return directwritefailure != 0 ? directwritefailure : streamfailure; }

// A write to standard output that failed, told once: lost output is a
// hang-up.
void checkstream() {
  if (failuretold || outputfailure() == 0) return;
  failuretold = true;
  outputfailed(outputfailure());
}

void writedirect(std::string_view part) {
  std::fflush(stdout);
  notestream();
  // As a failed write through the stream: nothing more to do now.
  if (!writeall(STDOUT_FILENO, part) && directwritefailure == 0) directwritefailure = errno;
}

// Out to standard output and, unless it is drawn over the screen, into
// the screen model.
void emit(std::string_view part, bool model) {
  if (stdoutisterminal()) {
    batch.append(part);
  } else if (part.size() >= directwrite) {
    writedirect(part);
  } else {
    std::fwrite(part.data(), 1, part.size(), stdout);
    notestream();
  }
  if (model) screenmodelfeed(part);
}

// The end of a call: on a terminal its bytes go out now.
void endcall() {
  if (stdoutisterminal())
    sendbatch();
  else
    checkstream();
}

// Hands bytes to out in their UTF-8 form. Runs of ASCII go as they are;
// only bytes 128-255 are translated, so a long report costs no copy.
template <typename Out>
void translateto(std::string_view bytes, Out out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Eight bytes at a time while none of them has its high bit set.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 128) continue;
    if (i > start) out(bytes.substr(start, i - start));
    out(cp437utf8(c));
    start = i + 1;
  }
  if (start < bytes.size()) out(bytes.substr(start));
}

// The same for a text from the user's data: its control characters as
// the code page's glyphs.
template <typename Out>
void translatestored(std::string_view text, Out out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0 || !iscontrol(c)) continue;  // NUL is no stored character: as it is
    translateto(text.substr(start, i - start), out);
    out(cp437controlglyph(c));
    start = i + 1;
  }
  translateto(text.substr(start), out);
}

void translate(std::string_view bytes, bool model) {
  translateto(bytes, [model](std::string_view part) { emit(part, model); });
}

}  // namespace

bool outputisterminal() { return stdoutisterminal(); }

void conwrite(std::string_view bytes) {
  translate(bytes, screenmodelactive());
  endcall();
}

void conwritestored(std::string_view text) {
  const bool model = screenmodelactive();
  translatestored(text, [model](std::string_view part) { emit(part, model); });
  endcall();
}

void errwritestored(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  translatestored(text, [&out](std::string_view part) { out.append(part); });
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void overlaywrite(std::string_view bytes) {
  translate(bytes, false);
  conflush();
}

void redrawscreen(int rows) {
  if (!screenmodelactive()) return;
  const std::string paint = screenmodelpaint(rows);
  emit(paint, false);
  conflush();
}

void conoutputend() {
  batch.clear();
  if (!stdoutisterminal()) return;
  terminalcut = true;
  if (terminalfailure == 0) terminalfailure = EIO;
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

bool conflush() {
  if (stdoutisterminal()) {
    sendbatch();
    if (terminalfailure == 0) return true;
    errno = terminalfailure;
    return false;
  }
  std::fflush(stdout);
  notestream();
  checkstream();
  if (outputfailure() == 0) return true;
  errno = outputfailure();
  return false;
}

std::size_t conoctets(unsigned char c) { return c < 128 ? 1 : cp437utf8(c).size(); }
