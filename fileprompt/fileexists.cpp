#include "fileprompt/fileexists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Without O_NONBLOCK, opening a named pipe for reading would wait for a
// writer, and the caller with it.
int fileexists(const char* filename) {
  int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int nameexists(const char* filename) {
  struct stat status;
  return lstat(filename, &status) == 0 ? 1 : 0;
}
