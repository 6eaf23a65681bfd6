// The data file as the planner shows it: the store loads and saves
// (store/datafile.h) and this unit writes what happened, in order, with
// the key waits where the store's notes ask for them.
#pragma once

#include <string>
#include <vector>

#include "calendar/daynum.h"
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
// The day number of startdate, from which the reports count days; false
// when the stamp holds no date.
bool startday(DayNumber& day);

// The path of a file in the folder the environment variable names; when
// the variable is not set, the bare file name and a message on standard
// error.
void makename(const char* variable, const char* filename, std::string& result);
// Writes makename's messages from makepaths (store/datapaths.h) to
// standard error.
void showpathmessages(const std::vector<std::string>& messages);

// Takes startstamp and loads datpath into projectlist, with its messages
// after the banner; skipped records set changed once they have been shown.
void loaddata();
// The same load without showing its notes: they are the caller's. Memory
// running out throws std::bad_alloc.
StoreReport loadrecords();
// Takes startstamp for the login report, which reads the data file before
// any load: the load after it keeps that stamp, so that the report and the
// planner count from one day.
void stampbeforereport();
// The load after the login report, unless the report's own load built the
// records already; as loaddata, with the day the report counted from.
void loadafterreport();
// Clears the screen and writes the data file when changed is 1. Returns 1
// when the data was written (or nothing had changed), 0 when the save
// failed: then project.dat and project.bak are as they were, changed stays
// 1 and the error has been shown.
int savedata();
