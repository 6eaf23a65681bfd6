// The data file as the planner shows it: the store loads and saves
// (store/datafile.h) and this unit writes what happened, in order, with
// the key waits where the store's notes ask for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/storereport.h"

extern char startstamp[18];  // "yy/mm/dd hh:mm:ss", taken when the data is read
// The project a screen holds while a save may run: a merge never removes it.
extern const Project* openproject;

// Today's DateText (eight characters and a terminator): startdate gives the
// day the planner started on (the day the data was read), currentdate the
// day of this moment's clock.
void startdate(char (&date)[9]);
void currentdate(char (&date)[9]);

// The path of a file in the folder the environment variable names; when
// the variable is not set, the bare file name and a message on standard
// error.
void makename(const char* variable, const char* filename, std::string& result);
// Writes makename's messages from makepaths (store/datapaths.h) to
// standard error.
void showpathmessages(const std::vector<std::string>& messages);

// Takes startstamp and loads datpath into projectlist, with its messages
// after the banner; skipped records set changed once they have been shown.
// After readdata, the records are built from the bytes it read (startstamp
// kept, the file not read again).
void loaddata();
// The same load without showing its notes: they are the caller's. Memory
// running out throws std::bad_alloc.
StoreReport loadrecords();
// Takes startstamp and reads datpath whole into memory of the planner's
// own, for the login report: true, with the bytes (valid until the records
// are built), when it was read whole. What another program does to the file
// after that changes nothing in them.
bool readdata(std::string_view& bytes);
// Builds the records from the bytes readdata read, unless loaddata has
// built them already.
void loadread();
// Clears the screen and writes the data file when changed is 1. Returns 1
// when the data was written (or nothing had changed), 0 when the save
// failed: then project.dat and project.bak are as they were, changed stays
// 1 and the error has been shown.
int savedata();
