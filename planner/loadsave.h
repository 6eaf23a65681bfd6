// The data file as the planner shows it: the store loads and saves
// (store/datafile.h) and this unit writes what happened, in order, with
// the key waits where the store's notes ask for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The path of a file in the folder the environment variable names; when
// the variable is not set, the bare file name and a message on standard
// error.
void makename(const char* variable, const char* filename, std::string& result);
// Writes makename's messages from makepaths (store/datapaths.h) to
// standard error.
void showpathmessages(const std::vector<std::string>& messages);

// Takes startstamp and loads datpath into projectlist, with its messages
// after the banner; skipped records set changed once they have been shown.
// After readdata, the records are built from the bytes it read whole
// (startstamp kept, the file not read again).
void loaddata();
// Takes startstamp and reads datpath whole, for the login report: true,
// with the bytes (valid until the records are built), when it was read
// whole. The bytes are the file's own pages, mapped: should the file be
// cut short meanwhile, readdatachanged tells so, and what was read of them
// since is not the file's.
bool readdata(std::string_view& bytes);
bool readdatachanged();
// Builds the records from the bytes readdata read, unless loaddata has
// built them already.
void loadread();
// Clears the screen and writes the data file when changed is 1. Returns 1
// when the data was written (or nothing had changed), 0 when the save
// failed: then project.dat and project.bak are as they were, changed stays
// 1 and the error has been shown.
int savedata();
