/*
 * Binds the replaceable table of file operations to the system calls.
 */
#include "store/fileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// The variadic ::open does not fit the table's three-argument pointer.
int systemopen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

const FileOps systemfileops = {systemopen, ::read, ::write, ::fsync, ::close, ::unlink, ::link, ::rename};
FileOps fileops = systemfileops;
