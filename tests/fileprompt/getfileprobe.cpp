// Runs the file name prompt once and shows its result on row 1:
// "RESULT <code> [<name>]". Arguments: direction, default name, pattern.
// Exit code 0 when a name was chosen, 3 when the user gave up.
#include <cstdio>

#include "console/output.h"
#include "console/screen.h"
#include "fileprompt/getfile.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s direction default-name pattern\n", argv[0]);
    return 2;
  }
  char name[FILENAMESIZE];
  std::snprintf(name, sizeof name, "%s", argv[2]);
  int16_t result = getfile("Probe Program", "Test file", argv[1][0], argv[3], name);
  gotoxy(1, 1);
  conprintf("RESULT %d [%s]", result, result == 0 ? name : "");
  conflush();
  return result == 0 ? 0 : 3;
}
