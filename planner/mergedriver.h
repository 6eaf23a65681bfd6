// duebook --merge BASE OURS THEIRS: the merge of three versions of a data
// file, as git calls a merge driver (%O %A %B). The merged data replaces
// OURS, crash-safe.
#pragma once

// files: the three paths. 0 when merged, 1 with a message on standard
// error naming the file that could not be read or written.
int mergedriver(int count, char** files);
