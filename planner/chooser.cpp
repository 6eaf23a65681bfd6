// The prompt and the number field of the paged chooser.
#include "planner/chooser.h"

#include <string>

#include "console/forms.h"
#include "console/keys.h"
#include "console/screen.h"

namespace {

constexpr int16_t promptrow = 23;
// The longer prompt takes 54 columns besides the noun, so a seven-letter noun ends at column 61,
// just before the field; a longer noun would run into it.
constexpr int16_t numbercolumn = 62;

}  // namespace

void choosableline(int16_t row, int number) {
  addclickregion(row, 1, 80, std::to_string(number) + "\r");
}

int readpagechoice(std::string_view noun, int count, bool more) {
  const std::string prompt = std::string("Enter the number of the ") + std::string(noun) +
                             (more ? " you want or 0 to see more -->" : " you want or 0 for none -->");
  showat(promptrow, 1, prompt);
  int16_t number = 0;
  for (;;) {
    numberfield(promptrow, numbercolumn, &number);
    if (editfields() == 0) return -1;
    // The bound is this page's count: with 3 items, 4 is asked again, while 0 passes.
    if (number >= 0 && number <= count) return number;
  }
}
