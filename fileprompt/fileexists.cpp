#include "fileprompt/fileexists.h"

#include <fcntl.h>
#include <unistd.h>

int fileexists(const char* filename) {
  int fd = open(filename, O_RDONLY);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}
