// The system clock as text. The clock is read through the C library
// (time, localtime), so a test can fix it with faketime.
#pragma once

#include <ctime>

// Reads the date into the clock variables.
void today();
// Reads the time of day into the clock variables.
void now();
// "Dec 22, 2026": at least 13 bytes.
void longdate(char* text);
// "26/12/22 12:40:35": at least 18 bytes; the first eight are today's DateText.
void timestamp(char* text);
// The moment the local calendar day begins, as the C library places it;
// -1 when it cannot.
std::time_t daystart(int year, int month, int day);
