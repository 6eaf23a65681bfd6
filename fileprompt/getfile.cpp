// Placeholder until the file name prompt is written.
#include "fileprompt/getfile.h"

int16_t getfile(const char*, const char*, char, const char*, char*) { return -1; }
void drawbox(int16_t, int16_t, int16_t, int16_t) {}
