// 1 when a file of that name can be opened for reading, else 0.
#pragma once

int fileexists(const char* filename);
// 1 when the name is taken by anything at all: a file of any kind, readable
// or not, or a link, even one that points nowhere; 0 otherwise.
int nameexists(const char* filename);
