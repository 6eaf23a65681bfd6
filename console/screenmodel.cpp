// Placeholder until the screen model is written: no model is kept.
#include "console/screenmodel.h"

bool screenmodelactive() { return false; }
void screenmodelfeed(std::string_view) {}
int screenmodelchar(int, int) { return 32; }
