// The crash-safe replace of a file: the new bytes go to a temporary file
// beside it, which is synced and renamed over the file, the folder synced
// after; with a backup name, the previous file stays under that name. A
// complete file exists under the name at every moment, and a step that
// fails puts everything back. Every file call goes through fileops
// (store/fileops.h), so a test can fail or stop any step.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "store/storereport.h"

// The mode and group a new file takes before it replaces another.
struct FileMode {
  mode_t mode;
  gid_t group;  // (gid_t)-1: keep the file's own
};

// The mode and group of the file at path, or, when there is none, the mode
// a new file gets by the umask.
FileMode modeof(const std::string& path);

// Writes the bytes to a new file at path, made anew (whatever was there,
// a leftover or a link planted in its place, is removed first, and the file
// is never made through a link) and synced; with mode, the file takes it
// before it is synced, else it stays private (0600). On failure the file is
// removed and the failed step given, with its error number.
StoreStep writefile(const std::string& path, std::string_view bytes, int& error, const FileMode* mode = nullptr);

// The same for a name that must be free: a file, link or anything else
// that has the name is left alone, and the open fails with EEXIST. The new
// file is private (0600).
StoreStep writenewfile(const std::string& path, std::string_view bytes, int& error);

// Puts the written file temporary in place of path, keeping the previous
// file at path as bakpath: the older bakpath is moved aside, bakpath made a
// second name (or a copy) of path, temporary renamed over path, the folder
// synced, the older backup deleted. True when done; else false with the
// failed step's note in report, and path, bakpath as they were and
// temporary removed.
bool replacekeepingbak(const std::string& path, const std::string& temporary, const std::string& bakpath,
                       const FileMode& mode, StoreReport& report);

// Replaces the file at path with the bytes: a new file beside it (path and
// ".tmp") written with the old file's mode and synced, renamed over path,
// the folder synced. StoreStep::none when done; else the failed step and
// its error number, and path as it was.
StoreStep replacefile(const std::string& path, std::string_view bytes, int& error);

// Syncs the folder, so that a rename in it lasts; false when it failed.
bool syncfolder(const std::string& folder);

// The file a path names: itself, or what its chain of symbolic links leads
// to (a link that points nowhere leads to the name it points to).
std::string linktarget(const std::string& path);
