// Where the bytes of the tasks' texts live (store/records.h keeps a task's
// texts by length, pointing at bytes it does not own).
//
// A load's records point into the data file's bytes as read, held here;
// those bytes are also the merge's base (store/datafile.h), so a large file
// is in memory once. After a save the records are pointed into the bytes
// just written, and the older bytes go. A text set during the run (typed
// in a form) is copied into a small store of its own here, which lasts as
// long as the program.
#pragma once

#include <string>
#include <string_view>

#include "store/records.h"

// Holds bytes until releasefilebytes: the view stays valid that long.
std::string_view holdfilebytes(std::string bytes);

// Lets go of every file's bytes held, but those of keep (a view that
// holdfilebytes gave, or empty). The caller has made sure that no record
// points into them any more.
void releasefilebytes(std::string_view keep = {});

// Sets a text to the part of text a task keeps (tasktextof), copied into
// a store that lasts as long as the program.
void setdescription(Task* task, std::string_view text);
void setwaitingfor(Task* task, std::string_view text);

// A copy of text that lasts as long as the program. Ends the program through nomemory when memory runs out.
const char* keeptext(std::string_view text);

// Points every task's texts of list into bytes, the data file's text for
// list (formatrecords, store/datafile.h), which holdfilebytes holds: a
// blank-only text, which the file leaves out, to blanks of the program's
// own. False when bytes are not that text; every text reads as before
// then, but those before the difference point into bytes, and the bytes
// held before must stay.
bool rebindtexts(Project* list, std::string_view bytes);

// A text made of blanks only was left empty in a form: the data file leaves
// it out. An empty text (read without its record) is written as the lone
// letter of its record.
bool blankonly(std::string_view text);
