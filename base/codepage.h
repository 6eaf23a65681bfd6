// Code page 437, the character set of the planner's texts, and Unicode.
// The console turns bytes 128-255 into UTF-8 on output and Unicode back
// into a byte on input; the vdir sync does the same for iCalendar texts.
#pragma once

#include <string_view>

// The UTF-8 form of code page 437 character 128-255.
std::string_view cp437utf8(unsigned char c);
// The code page 437 code of a Unicode character: itself below 128, 128-255
// from the table, -1 when the code page lacks it.
int cp437fromunicode(char32_t c);
// The UTF-8 form of the glyph code page 437 shows for control character
// 1-31, and a middle dot for 127; empty for any other byte.
std::string_view cp437controlglyph(unsigned char c);
