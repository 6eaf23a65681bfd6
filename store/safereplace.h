// The crash-safe replace of a file: the new bytes go to a temporary file
// beside it, which is synced and renamed over the file, the folder synced
// after; with a backup name, the previous file stays under that name. A
// complete file exists under the name at every moment, and a step that
// fails puts everything back. Every file call goes through fileops
// (store/fileops.h), so a test can fail or stop any step.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "store/fileops.h"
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
// The same, the bytes written by a filler: it writes them to the descriptor
// it is given, through fileops, and gives false when a write failed (errno).
using FileFiller = std::function<bool(int fd)>;
StoreStep writefile(const std::string& path, const FileFiller& fill, int& error, const FileMode* mode = nullptr);

// The same for a name that must be free: a file, link or anything else
// that has the name is left alone, and the open fails with EEXIST. The new
// file is private (0600).
StoreStep writenewfile(const std::string& path, const FileFiller& fill, int& error);

// What replacekeepingbak did.
enum class Replaced {
  done,    // the new file is in place, the previous one is bakpath
  failed,  // a step failed (noted): path and bakpath as they were
  raced,   // another program put a file at path after the save read it:
           // that file is at path again, and the save must begin anew
};

// Puts the written file temporary in place of path, keeping the previous
// file at path as bakpath: the older bakpath is moved aside, bakpath made a
// second name of path (a copy where the folder takes no hard links, or
// where path has a name elsewhere too, so that bakpath never is one of a
// file outside its folder; path is never read through a link), temporary
// exchanged with path, the folder synced, the older backup deleted. The
// file temporary takes the place of must be expected, the one the save
// read (none when there was none); where it is not, everything is put back
// as it was and the result is Replaced::raced. On failure the failed
// step's note is in report, path and bakpath are as they were and
// temporary is removed.
Replaced replacekeepingbak(const std::string& path, const std::string& temporary, const std::string& bakpath,
                           const FileMode& mode, const FileIdentity& expected, StoreReport& report);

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

// What kind of thing a file's mode says it is: "a regular file", "a
// symbolic link", "a FIFO", "a folder", ... for the messages that name it.
const char* kindname(mode_t mode);

// What a path is, as a save must find it again before it replaces it.
enum class PathKind { missing, regular, link, other };
struct PathState {
  PathKind kind = PathKind::missing;
  mode_t type = 0;     // other: the kind of thing it is (S_IFMT bits)
  std::string target;  // link: the file at the end of its chain
};
PathState pathstate(const std::string& path);

// Whether the file at path, which was `was` when it was read and is `now`,
// may be replaced: not when it is not the kind of thing it was (a regular
// file that is one no more, a link that leads elsewhere or is a link no
// more), or the folder its link leads into is missing; done when it may,
// also when it has gone since (a missing file is no change). The reason
// follows the path in a message: "has become a symbolic link to /x since
// it was read".
Outcome notasread(const PathState& was, const PathState& now);
