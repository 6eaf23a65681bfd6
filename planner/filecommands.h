// The three file commands that every menu reaches: write and keep running,
// exit and update, quit and abandon.
#pragma once

// Saves and waits for a key; returns to the caller's menu.
void writekeep();
// Saves and ends with exit code 0; after a failed save waits for a key and
// returns to the caller's menu.
void exitupdate();
// Ends with exit code 1 (after the warning screen when something changed),
// or returns when the user declines.
void quitabandon();
