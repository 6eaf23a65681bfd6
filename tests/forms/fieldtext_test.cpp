// The text helpers of forms, and how a number field's text is read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/forms.h"

namespace {

struct PadCase {
  const char* text;
  int width;
  const char* expected;
};

TEST(PadRight, AppendsBlanksToTheWidthAndNeverCuts) {
  const PadCase cases[] = {
      {"abcde", 8, "abcde   "},
      {"abcde", 3, "abcde"},   // longer than the width: unchanged
      {"abcde", 5, "abcde"},
      {"", 4, "    "},
      {"ab", 0, "ab"},         // a width of 0 or below changes nothing
      {"ab", -3, "ab"},
  };
  for (const PadCase& c : cases) {
    char buffer[16] = {};
    std::strcpy(buffer, c.text);
    char* pointer = buffer;  // the unchecked form, trusted with the buffer
    padright(pointer, c.width);
    EXPECT_STREQ(buffer, c.expected) << "text \"" << c.text << "\" width " << c.width;
  }
}

TEST(PadRight, ArrayFormStopsAtTheBuffer) {
  char small[4] = "a";
  padright(small, 30);
  EXPECT_STREQ(small, "a  ");
}

TEST(TrimRight, RemovesTrailingBlanksButNeverTheFirstCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc    ", "abc"},
      {"   ", " "},     // all blanks: one blank marks the entry empty
      {" ", " "},
      {"", ""},
      {"a b  ", "a b"},
      {"  x", "  x"},
      {"x", "x"},
  };
  for (const auto& [text, expected] : cases) {
    char buffer[16] = {};
    std::strcpy(buffer, text);
    trimright(buffer);
    EXPECT_STREQ(buffer, expected) << "text \"" << text << "\"";
  }
}

TEST(ReadNumber, ReadsTheFieldTextAndClampsToSixteenBits) {
  const std::pair<const char*, int> cases[] = {
      {"    42", 42},
      {"7   42", 7},       // typed over the left: the number ends at the blank
      {"-5  42", -5},
      {"+12   ", 12},
      {"\t  9  ", 9},
      {"      ", 0},
      {"-     ", 0},
      {"abc   ", 0},
      {" 32767", 32767},
      {"-32768", -32768},
      {" 32768", 32767},
      {"999999", 32767},
      {"-99999", -32768},
      {"123456", 32767},
      {"-32769", -32768},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(readnumbertext(text), expected) << "text \"" << text << "\"";
}

}  // namespace
