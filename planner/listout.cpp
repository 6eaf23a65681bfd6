// A listing's lines to the pager or to standard output.
#include "planner/listout.h"

#include "console/output.h"
#include "console/pager.h"

ListingOut::ListingOut(Pager* pager) : pager_(pager), glyphs_(pager != nullptr || outputisterminal()) {}

void ListingOut::write(std::string_view text) {
  if (pager_)
    pager_->write(text);
  else
    conwrite(text);
}

void ListingOut::writestored(std::string_view text) {
  if (!glyphs_)
    conwrite(text);
  else if (pager_)
    pager_->writestored(text);
  else
    conwritestored(text);
}
