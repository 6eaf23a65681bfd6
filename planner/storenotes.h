// The store's notes of a load or a save as the planner gives them: on the
// screen, in order, with the key waits they ask for; or on standard error
// for a command. Either way the part of a note that is a text of the data
// (a skipped record, a link's text) shows its control characters as glyphs.
#pragma once

#include "store/storereport.h"

// The notes on the screen, each key wait where it asks for one.
void shownotes(const StoreReport& report);
// A note on standard error.
void writenote(const StoreNote& note);
// The notes of a load for a command on standard error, without their key
// waits. False when the file is there but could not be read whole; a
// missing file is an empty planner.
bool writeloadnotes(const StoreReport& report);
