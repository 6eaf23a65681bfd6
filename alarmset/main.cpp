// alarmset: adds one alarm to an alarm file of five slots, creating the file
// when it does not exist.
//   alarmset filename hh:mm {a|p} description...
// Nothing is printed on success (exit code 0); every failure prints one
// message and ends with exit code 1.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>

#include "alarmset/alarmfile.h"
#include "fileprompt/fileexists.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The message, ": ", the system's text for errno and a line end, on
// standard error.
int report(const char* message) {
  std::perror(message);
  return 1;
}

// Opens an existing alarm file and reads its first 300 bytes; bytes behind
// them stay in the file untouched.
FileHandle openexisting(const char* path, AlarmBuffer& buffer) {
  FileHandle file(std::fopen(path, "rb+"));
  if (!file) {
    report("*** ERROR *** Unable to open data file");
    return nullptr;
  }
  if (std::fread(buffer.data(), alarmslotsize, alarmslotcount, file.get()) < alarmslotcount) {
    // A file that simply ends too soon has no system error to show.
    if (std::ferror(file.get()))
      report("*** ERROR *** Error reading data file");
    else
      std::fprintf(stderr, "*** ERROR *** Error reading data file: shorter than %zu bytes\n", alarmfilesize);
    return nullptr;
  }
  return file;
}

// Creates a new alarm file of five free slots. Exclusive creation: a file
// that exists but cannot be read is never truncated.
FileHandle createnew(const char* path, AlarmBuffer& buffer) {
  FileHandle file(std::fopen(path, "wbx"));
  if (!file) {
    report("*** ERROR *** Unable to create data file");
    return nullptr;
  }
  newalarmfile(buffer);
  return file;
}

// Writes the five slots at the start of the file and closes it.
int writeback(FileHandle file, const AlarmBuffer& buffer) {
  std::FILE* raw = file.get();
  if (std::fseek(raw, 0, SEEK_SET) != 0 ||
      std::fwrite(buffer.data(), alarmslotsize, alarmslotcount, raw) < alarmslotcount ||
      std::fflush(raw) != 0)
    return report("*** ERROR *** Unable to write data file");
  if (std::fclose(file.release()) != 0) return report("*** ERROR *** Unable to close data file");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::printf("Correct form:  %s filename hh:mm {a|p} description\n", argv[0]);
    return 1;
  }
  const char* path = argv[1];

  // The time is checked before any file is touched.
  AlarmTime time{};
  if (!parsealarmtime(argv[2], time)) {
    std::fprintf(stderr, "*** ERROR *** Invalid time \"%s\": give hh:mm, one or two digits each\n", argv[2]);
    return 1;
  }

  AlarmBuffer buffer{};
  FileHandle file = fileexists(path) ? openexisting(path, buffer) : createnew(path, buffer);
  if (!file) return 1;

  std::span<const char* const> words(argv + 4, static_cast<std::size_t>(argc - 4));
  if (addalarm(buffer, time, argv[3], words) < 0) {
    std::printf("*** ERROR *** 5 alarms already set\n\n");
    return 1;
  }
  return writeback(std::move(file), buffer);
}
