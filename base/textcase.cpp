#include "base/textcase.h"

int downcase(int code) { return code >= 'A' && code <= 'Z' ? code + 32 : code; }

int upcase(int code) { return code >= 'a' && code <= 'z' ? code - 32 : code; }
