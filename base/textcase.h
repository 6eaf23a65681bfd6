// Case conversion of character codes, shared by the date parser, the
// planner and the alarm setter. Only the 26 ASCII letters change; every
// other code comes back as it was (code page 437 letters included).
#pragma once

int downcase(int code);
int upcase(int code);
