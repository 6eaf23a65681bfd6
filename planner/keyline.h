// The key lines of the menus, at row 24: the keys no item shows, named
// where the user sees them (the help page names them too).
#pragma once

#include "console/choice.h"
#include "console/keycodes.h"

inline constexpr KeyName mainmenukeyline[] = {{"F1 Help", KEY_F1}, {"F Find", 'F'}, {"Z Undo", 'Z'}};
inline constexpr KeyName listmenukeyline[] = {
    {"F1 Help", KEY_F1}, {"F Find", 'F'}, {"Z Undo", 'Z'}, {"N Next days", 'N'}};
inline constexpr KeyName projectmenukeyline[] = {
    {"F1 Help", KEY_F1}, {"F Find", 'F'}, {"Z Undo", 'Z'}, {"M Move", 'M'}};
