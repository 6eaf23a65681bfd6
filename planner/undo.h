// The undo history of this run. Each change to the data (a task added,
// changed, deleted or moved; a project added or deleted) is recorded where
// it is made, with what it takes to reverse it: the task as it was and
// where it stood. Z at a menu reverses the last change, one a press, back
// to the data as it was loaded.
//
// An undo puts every record back exactly where it stood, behind the very
// record it stood behind, so that when an older entry's turn comes the
// lists are as that entry left them and the records it names are there.
// That holds only while every change goes through the history: a save that
// merged changes saved elsewhere, or at which the sync took tasks, ends it
// (endundo), since what it would restore was never on disk. A save of our
// own keeps it: the next save writes what the undo restored.
//
// A deleted task or project belongs to the history until it is undone or
// the history ends. The history lives in memory only.
#pragma once

#include <string>
#include <string_view>

#include "store/records.h"

// After addtask put the new task into project.
void recordaddedtask(Project* project, Task* task);
// Before the update form stores into task: its fields and its place.
void recordtaskchange(Project* project, Task* task);
// After unlinktask took task out of project: the history owns it now. Its
// own links are still those of its place (unlinktask leaves them).
void recorddeletedtask(Project* project, Task* task);
// After task went from project from, where it stood behind after (null
// when first), to project to.
void recordmovedtask(Task* task, Project* from, Task* after, Project* to);
// After pushproject linked the new project in.
void recordaddedproject(Project* project);
// After unlinkproject took project out of projectlist: the history owns
// it, with its tasks. Its own links are still those of its place.
void recorddeletedproject(Project* project);

// Undoes the last change and says so, for row 24: "Undone: deleted task
// <d> in <p>" and so on, or "Nothing to undo". open is the project whose
// menu is open (null for none): adding it is not undone while that menu
// holds it, and the text says to leave the menu first.
std::string undolast(const Project* open);

// Ends the history: what it owns is discarded, and Z finds nothing to
// undo.
void endundo();

// A menu's note on row 24 (what Z undid), shown as stored text and cut to
// the row; nothing for an empty text.
void showmenunote(std::string_view text);
