// Reading the data file: plain reads, a block at a time, into memory the
// program owns, so that another program cutting or rewriting the file
// meanwhile changes nothing already read. Only regular files are read: a
// FIFO or a device is not opened at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/fileops.h"
#include "store/recordformat.h"
#include "store/storereport.h"

// Reads the whole file at path into bytes. StoreStep::none when it was read
// whole; open when it cannot be opened or is not a regular file (bytes
// empty; error NOTREGULAR or EISDIR then); read when a read failed midway
// (bytes hold what was read). error is the system's error number. With
// read, the identity of the file read. With nofollow, a path that is (or
// has become) a symbolic link is not read: open fails with ELOOP.
StoreStep readwhole(const std::string& path, std::string& bytes, int& error, FileIdentity* read = nullptr,
                    bool nofollow = false);

// Whether the file at path holds exactly bytes (same), with the results and
// errors of readwhole; read a block at a time and compared as it goes, so
// that an unchanged file needs no memory of its size. It is the save's
// check of the file it replaces, never a link: a link is not followed.
StoreStep filematches(const std::string& path, std::string_view bytes, bool& same, int& error,
                      FileIdentity* read = nullptr);

// Every record of the file at path through rules, then rules.finish(),
// read a block at a time into one buffer: a large file is never in memory
// whole. The step that failed, with the system's error number: open (as
// readwhole's, nothing taken), or read (the records read before taken).
StoreStep takefile(const std::string& path, RecordRules& rules, int& error);
