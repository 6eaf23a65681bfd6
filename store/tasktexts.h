// Where the bytes of the tasks' texts live (store/records.h keeps a task's
// texts by length, pointing at bytes it does not own).
//
// A load's records point into the data file's bytes as read, held here;
// those bytes are also the merge's base (store/datafile.h), so a large file
// is in memory once. A save points the records into the text it makes as
// it makes it (store/datafile.h), and the older bytes go. A text set during the run (typed
// in a form) is copied into a small store of its own here, which lasts as
// long as the program.
#pragma once

#include <string>
#include <string_view>

#include "store/records.h"

// Holds bytes until releasefilebytes: the view stays valid that long.
std::string_view holdfilebytes(std::string bytes);
// Holds an empty text, to be written in place: a view of it stays valid
// until releasefilebytes, or until it grows past its capacity.
std::string& holdnewbytes();

// Lets go of every file's bytes held, but those of keep and alsokeep (views
// that holdfilebytes or holdnewbytes gave, or empty). The caller has made
// sure that no record points into them any more.
void releasefilebytes(std::string_view keep = {}, std::string_view alsokeep = {});

// TASKTEXTMAX blanks of the program's own, where a blank-only text, which
// the data file leaves out, points.
const char* programblanks();

// Sets a text to the part of text a task keeps (tasktextof), copied into
// a store that lasts as long as the program.
void setdescription(Task* task, std::string_view text);
void setwaitingfor(Task* task, std::string_view text);

// A copy of text that lasts as long as the program. Ends the program through nomemory when memory runs out.
const char* keeptext(std::string_view text);


// A text made of blanks only was left empty in a form: the data file leaves
// it out. An empty text (read without its record) is written as the lone
// letter of its record.
bool blankonly(std::string_view text);
