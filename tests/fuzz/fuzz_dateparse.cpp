// libFuzzer entry point for the date entry parser. The first byte picks
// today; the rest, cut at 30 characters and at its first NUL, is the entry.
// Every entry is parsed in every mode by parsedate and by shiftdate: the
// field must end as a DateText or "????????", nothing may be written past
// the field, and nothing of the entry may stay behind the result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "calendar/dateparse.h"

namespace {

constexpr const char* todays[] = {"89/11/17", "26/12/22", "99/12/31", "80/01/01", "79/12/31",
                                  "00/02/29", "88/01/31", "05/03/04"};

struct Field {
  char text[DATEENTRYSIZE];
  unsigned char canary[16];
};

void check(bool ok, const char* what, const char* entry) {
  if (ok) return;
  std::fprintf(stderr, "%s for entry '%s'\n", what, entry);
  std::abort();
}

bool isdatetext(const char* t) {
  for (int i = 0; i < 8; ++i) {
    const bool ok = i == 2 || i == 5 ? t[i] == '/' : t[i] >= '0' && t[i] <= '9';
    if (!ok) return false;
  }
  const int month = (t[3] - '0') * 10 + (t[4] - '0');
  const int day = (t[6] - '0') * 10 + (t[7] - '0');
  return t[8] == '\0' && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

int16_t parsefield(Field& field, const char* entry, char mode, int16_t (*parse)(char*, char)) {
  std::memset(field.text, 0, sizeof field.text);
  std::strncpy(field.text, entry, sizeof field.text - 1);
  std::memset(field.canary, 0xA5, sizeof field.canary);
  const int16_t code = parse(field.text, mode);
  for (unsigned char c : field.canary) check(c == 0xA5, "write past the field", entry);
  check(code >= DATEREFERENCE && code <= DATENONE, "result code out of range", entry);
  if (code == DATENONE) {
    check(std::strcmp(field.text, "????????") == 0, "no date without ????????", entry);
  } else {
    check(isdatetext(field.text), "field is not a DateText", entry);
  }
  for (std::size_t i = 9; i < sizeof field.text; ++i) {
    check(field.text[i] == '\0', "entry left behind the result", entry);
  }
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  char entry[DATEENTRYSIZE] = {};
  const size_t length = size - 1 < DATEENTRYSIZE - 1 ? size - 1 : DATEENTRYSIZE - 1;
  std::memcpy(entry, data + 1, length);

  std::strcpy(todaytext, todays[data[0] % (sizeof todays / sizeof todays[0])]);
  todaytextset = true;

  for (char mode : {'b', 'p', 'f'}) {
    Field field;
    if (parsefield(field, entry, mode, parsedate) != DATENONE) {
      // A date the parser wrote is taken as typed on the form's next pass.
      char written[9];
      std::memcpy(written, field.text, sizeof written);
      Field again;
      check(parsefield(again, written, mode, parsedate) == DATEASTYPED, "written date not read back", entry);
      check(std::strcmp(again.text, written) == 0, "written date read as another", entry);
    }
    parsefield(field, entry, mode, shiftdate);
  }
  return 0;
}
