// Case conversion of character codes, shared by the date parser, the
// planner and the alarm setter. downcase and upcase change only the 26
// ASCII letters; every other code comes back as it was (code page 437
// letters included). foldcase is the looser rule of a search: it folds the
// code page's own capitals too.
#pragma once

int downcase(int code);
int upcase(int code);
// The small letter of any code page 437 capital that has one (A-Z, and
// Ç Ü É Ä Å Æ Ö Ñ Σ Φ), for matching texts without case; every other code
// unchanged.
int foldcase(int code);
