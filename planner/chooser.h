// The paged chooser of numbered lists (projects, tasks): the items ten to a
// page, numbered from 1, and on row 23 the prompt
//   "Enter the number of the <noun> you want or 0 to see more -->"
// or, on the last page, "... or 0 for none -->". A number off the page is
// asked for again at the same place, without a redraw and without a message.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int choosersize = 10;

// Makes a line of the page a click region that answers with its number
// and Enter, as if typed at the prompt.
void choosableline(int16_t row, int number);

// Shows the prompt under a page of count items and reads the answer: the
// number of an item, 0 for the next page (none on the last page), -1 on Esc.
int readpagechoice(std::string_view noun, int count, bool more);

// Offers the list from first on (items linked by next), without skip
// when it is given. drawpage(page) clears the screen and draws the head and
// the lines of the page's items. Returns the chosen item, or nullptr for
// none.
template <typename Item, typename DrawPage>
Item* choosepaged(Item* first, std::string_view noun, DrawPage drawpage, const Item* skip = nullptr) {
  const auto passskip = [skip](Item* item) { return item != nullptr && item == skip ? item->next : item; };
  first = passskip(first);
  while (first != nullptr) {
    Item* page[choosersize];
    int count = 0;
    for (Item* item = first; item != nullptr && count < choosersize; item = passskip(item->next))
      page[count++] = item;
    drawpage(std::span<Item* const>(page, std::size_t(count)));
    Item* rest = passskip(page[count - 1]->next);
    const int choice = readpagechoice(noun, count, rest != nullptr);
    if (choice < 0) return nullptr;
    if (choice > 0) return page[choice - 1];
    first = rest;
  }
  return nullptr;
}
