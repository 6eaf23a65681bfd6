// The file operations of the save, as a table a test can replace to make
// any one step fail or stop there. The program uses the system calls.
#pragma once

#include <sys/types.h>

struct FileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*unlink)(const char* path);
  int (*link)(const char* from, const char* to);
  int (*rename)(const char* from, const char* to);
};

extern FileOps fileops;
// The table of the real system calls, to put back after a test.
extern const FileOps systemfileops;
