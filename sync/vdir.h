// A vdir collection: a folder of ".ics" files, one item each. Its items are
// found by their UID, never by their file name (a sync tool names files its
// own way); files that do not end in ".ics" are not items. A file is
// written as the format asks, a temporary file in the folder renamed into
// place. Every file call goes through the store's table (store/fileops.h).
#pragma once

#include <string>
#include <vector>

#include "sync/icalitem.h"

struct VdirItem {
  std::string file;         // its name in the folder
  std::string fingerprint;  // of the file's bytes
  std::string uid;
  IcalPtr calendar;
  icalcomponent* todo = nullptr;
};

struct Vdir {
  std::string folder;
  std::vector<VdirItem> items;       // the VTODOs with a UID, in file name order
  std::vector<std::string> badfiles;  // the .ics files that do not parse
  std::vector<std::string> errors;   // "<path>: <reason>", one per file left alone
};

// The fingerprint of a file's bytes.
std::string fingerprint(std::string_view bytes);

// Reads every item of the folder; false, with the reason, when the folder
// cannot be listed.
bool readvdir(const std::string& folder, Vdir& vdir, std::string& error);

// Writes an item's bytes to the file of that name in the folder: false,
// with the reason, when it failed (the file then as it was).
bool writeitem(const std::string& folder, const std::string& file, std::string_view bytes, std::string& error);
// Deletes an item's file; a file already gone is no failure.
bool deleteitem(const std::string& folder, const std::string& file, std::string& error);

// A file name for a new item of the UID: the UID's letters, digits and
// "@._-" and ".ics", with "-2", "-3", ... before ".ics" where the name is
// taken in the folder.
std::string itemfilename(const std::string& folder, const std::string& uid);
