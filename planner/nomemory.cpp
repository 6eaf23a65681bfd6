// The planner's end when memory runs out: the screen cleared, the reason,
// exit code 1. The layers below only call nomemory; the program decides
// what it does.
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
