// Any existing alarm file content and any command line through the slot
// logic. The first 300 bytes are the file (a shorter input is padded with
// blanks); the rest, split at NUL bytes, is the time, the a/p argument and
// the words of the description. Checked against a plain model: the time is
// taken exactly when it has the form h:mm, the alarm goes to the first free
// slot, that slot reads as the alarm, and no other byte changes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "alarmfile/alarmfile.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "alarm file: %s\n", what);
  std::abort();
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// One or two digits, ":", one or two digits, nothing else.
bool hastimeform(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto digits = [](std::string_view part) {
    if (part.empty() || part.size() > 2) return false;
    for (char c : part)
      if (!digit(c)) return false;
    return true;
  };
  return digits(text.substr(0, colon)) && digits(text.substr(colon + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AlarmBuffer before;
  before.fill(' ');
  const std::size_t filebytes = size < alarmfilesize ? size : alarmfilesize;
  std::memcpy(before.data(), data, filebytes);

  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = filebytes; i < size; ++i) {
    if (data[i] == '\0') {
      parts.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  parts.push_back(current);
  while (parts.size() < 2) parts.emplace_back();

  AlarmTime time{};
  const int parsed = parsealarmtime(parts[0], time);
  check(parsed == (hastimeform(parts[0]) ? 1 : 0), "time taken or refused against its form");
  if (!parsed) {
    // The setter stops here; the slot logic still gets a time from the
    // model's range, so that every file content reaches it.
    time.hour = int(filebytes > 0 ? data[0] % 100 : 0);
    time.minute = int(filebytes > 1 ? data[1] % 100 : 0);
  }
  check(time.hour >= 0 && time.hour <= 99 && time.minute >= 0 && time.minute <= 99, "time out of range");

  std::vector<const char*> words;
  for (std::size_t i = 2; i < parts.size(); ++i) words.push_back(parts[i].c_str());

  int expectedslot = -1;
  for (std::size_t slot = 0; slot < alarmslotcount && expectedslot < 0; ++slot)
    if (before[slot * alarmslotsize] == freeslotmark) expectedslot = int(slot);
  check(findfreeslot(before) == expectedslot, "free slot");

  AlarmBuffer after = before;
  const int slot = addalarm(after, time, parts[1], words);
  check(slot == expectedslot, "slot used");
  if (slot < 0) {
    check(after == before, "a full file changed");
    return 0;
  }

  // The slot as the model writes it.
  const std::size_t base = std::size_t(slot) * alarmslotsize;
  std::string expected(reinterpret_cast<const char*>(before.data() + base), alarmslotsize);
  const bool afternoon = !parts[1].empty() && (parts[1][0] == 'p' || parts[1][0] == 'P');
  int hour = time.hour;
  if (hour == 12)
    hour = afternoon ? 12 : 0;
  else if (afternoon)
    hour += 12;
  expected[0] = char(time.minute);
  expected[1] = char(hour);
  char display[8];
  std::snprintf(display, sizeof display, "%02d%02d%cM", time.hour, time.minute, afternoon ? 'P' : 'A');
  std::string description;
  for (const char* word : words) description += std::string(word) + " ";
  description += " ";
  std::string body = std::string(display, 6) + description;
  if (body.size() > alarmslotsize - 2) body.resize(alarmslotsize - 2);
  expected.replace(2, body.size(), body);

  check(std::memcmp(after.data() + base, expected.data(), alarmslotsize) == 0, "slot content");
  for (std::size_t i = 0; i < alarmfilesize; ++i)
    if (i < base || i >= base + alarmslotsize) check(after[i] == before[i], "a byte outside the slot changed");
  check(after[base] != freeslotmark, "the filled slot still reads as free");
  return 0;
}
