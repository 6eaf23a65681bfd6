// 1 when a file of that name can be opened for reading, else 0.
#pragma once

int fileexists(const char* filename);
