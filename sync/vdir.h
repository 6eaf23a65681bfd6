// A vdir collection: a folder of ".ics" files, one item each. Its items are
// found by their UID, never by their file name (a sync tool names files its
// own way); files that do not end in ".ics" are not items. A file is
// written as the format asks, a temporary file in the folder renamed into
// place. Every file call goes through the store's table (store/fileops.h).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/outcome.h"
#include "store/fileops.h"
#include "sync/icalitem.h"

struct VdirItem {
  std::string file;         // its name in the folder
  std::string fingerprint;  // of the file's bytes
  FileIdentity identity;    // of the file read (none: not told)
  bool synced = false;      // an item of the last sync (the sync's own mark)
  std::string uid;
  std::string bytes;        // until parsed
  IcalPtr calendar;         // parsed by parse(), when needed
  icalcomponent* todo = nullptr;

  // The item's VTODO, parsed from its bytes the first time; null when
  // they do not hold one.
  icalcomponent* parse();
};

// Items known by file name: the fingerprint and UID a file had when last
// synced. A file whose bytes still give that fingerprint is not parsed.
struct KnownItem {
  std::string_view fingerprint;  // of the state the caller holds
  std::string_view uid;
  FileIdentity identity;  // a file that still has it is not read at all
};

struct Vdir {
  std::vector<VdirItem> items;       // the VTODOs with a UID, in file name order
  std::vector<std::string> badfiles;  // the .ics files that do not parse
  std::vector<std::string> errors;   // "<path>: <reason>", one per file left alone
};

// The fingerprint of a file's bytes.
std::string fingerprint(std::string_view bytes);

// Reads every item of the folder: done, or why the folder cannot be listed.
// The files known unchanged are not parsed.
Outcome readvdir(const std::string& folder, const std::unordered_map<std::string_view, KnownItem>& known, Vdir& vdir);

// Writes an item's bytes to the file of that name in the folder: done, or
// why not ("<path>: <reason>"; the file then as it was).
Outcome writeitem(const std::string& folder, const std::string& file, std::string_view bytes);
// An item file's identity as the state keeps it: none when the file was
// written so lately that a change of the same size within the clock's
// tick could not be told from it.
FileIdentity settled(const FileIdentity& identity);
// Deletes an item's file; a file already gone is no failure.
Outcome deleteitem(const std::string& folder, const std::string& file);

// A file name for a new item of the UID: the UID's letters, digits and
// "@._-" and ".ics", with "-2", "-3", ... before ".ics" where the name is
// taken in the folder.
std::string itemfilename(const std::string& folder, const std::string& uid);
