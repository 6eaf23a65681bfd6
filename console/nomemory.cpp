// The end of a program out of memory: the screen cleared, the reason, exit
// code 1.
#include "base/nomemory.h"

#include <cstdlib>

#include "console/forms.h"
#include "console/output.h"

void nomemory() {
  newscreen();
  conwrite("*** ERROR *** Out of memory\n");
  conwrite("Aborting program\n");
  conflush();
  std::exit(1);
}
