// The system clock as date texts.
#include "calendar/clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Clock variables, refreshed by today() and now() right before each use.
int16_t clockyear = 80;  // the year minus 1900
int16_t clockmonth = 1;
int16_t clockday = 1;
int16_t clockhour = 0;
int16_t clockminute = 0;
int16_t clocksecond = 0;

constexpr char monthabbrevs[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

// The local time; false (and the variables kept) if the C library cannot
// break the clock down.
bool readclock(std::tm& parts) {
  const std::time_t t = std::time(nullptr);
  return localtime_r(&t, &parts) != nullptr;
}

// The caller's buffer has room for size bytes and no more.
void copybounded(char* text, const char* full, std::size_t size) {
  const std::size_t length = std::min(std::strlen(full), size - 1);
  std::memcpy(text, full, length);
  text[length] = '\0';
}

}  // namespace

void today() {
  std::tm parts{};
  if (!readclock(parts)) return;
  clockyear = static_cast<int16_t>(parts.tm_year);
  clockmonth = static_cast<int16_t>(parts.tm_mon + 1);
  clockday = static_cast<int16_t>(parts.tm_mday);
}

void now() {
  std::tm parts{};
  if (!readclock(parts)) return;
  clockhour = static_cast<int16_t>(parts.tm_hour);
  clockminute = static_cast<int16_t>(parts.tm_min);
  clocksecond = static_cast<int16_t>(parts.tm_sec);
}

void longdate(char* text) {
  today();
  char abbrev[4] = {};
  const int m = clockmonth >= 1 && clockmonth <= 12 ? clockmonth : 1;
  for (int i = 0; i < 3; ++i) abbrev[i] = monthabbrevs[3 * (m - 1) + i];
  char full[64];
  std::snprintf(full, sizeof full, "%s %d, %d", abbrev, clockday, 1900 + clockyear);
  copybounded(text, full, 13);
}

void timestamp(char* text) {
  today();
  now();
  // Two year digits keep the first eight characters a DateText.
  const int yy = ((clockyear % 100) + 100) % 100;
  char full[64];
  std::snprintf(full, sizeof full, "%02d/%02d/%02d %02d:%02d:%02d", yy, clockmonth, clockday,
                clockhour, clockminute, clocksecond);
  copybounded(text, full, 18);
}

std::time_t daystart(int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_isdst = -1;
  return std::mktime(&local);
}
