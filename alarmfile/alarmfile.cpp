/*
 * Turns a typed time and its words into a 60-byte slot of an in-memory buffer, and turns such
 * slots back into alarms. Byte 0 of a slot is both the minute and the free mark, so storing a
 * minute claims the slot and freeing it rewrites that one byte. A time is parsed, then
 * range-checked, then stored; the storing step checks nothing itself, so callers must keep that
 * order. Reading accepts any byte values and reports a time that is no clock time as -1.
 */
#include "alarmfile/alarmfile.h"

#include <cstdio>

#include "base/ascii.h"
#include "base/textcase.h"

namespace {

// One or two digits at the start of `text`; the count used, 0 when none.
std::size_t readclockdigits(std::string_view text, int& value) {
  std::size_t used = 0;
  value = 0;
  while (used < text.size() && used < 2 && isasciidigit(text[used])) {
    value = value * 10 + (text[used] - '0');
    ++used;
  }
  return used;
}

// Writes bytes from `start` to the end of the slot at most; the position
// behind the last byte written.
std::size_t putclipped(unsigned char* slot, std::size_t start, std::string_view text) {
  std::size_t pos = start;
  for (char c : text) {
    // At the slot's end `pos` comes back unchanged, so further calls in a chain write nothing.
    if (pos >= alarmslotsize) break;
    slot[pos++] = static_cast<unsigned char>(c);
  }
  return pos;
}

}  // namespace

int parsealarmtime(std::string_view text, AlarmTime& time) {
  AlarmTime parsed{};
  std::size_t used = readclockdigits(text, parsed.hour);
  // "123:00" stops after "12" at a "3" and fails here, as does a bare "12".
  if (used == 0 || used >= text.size() || text[used] != ':') return 0;
  std::string_view rest = text.substr(used + 1);
  std::size_t minuteused = readclockdigits(rest, parsed.minute);
  if (minuteused == 0 || minuteused != rest.size()) return 0;
  // Assigned only on success, so a rejected text leaves the caller's time alone.
  time = parsed;
  return 1;
}

int alarmtimeinrange(AlarmTime time) {
  return time.hour >= 0 && time.hour <= 12 && time.minute >= 0 && time.minute <= 59 ? 1 : 0;
}

void newalarmfile(AlarmBuffer& buffer) {
  buffer.fill(' ');
  for (std::size_t slot = 0; slot < alarmslotcount; ++slot) {
    buffer[slot * alarmslotsize + minuteoffset] = freeslotmark;
    buffer[slot * alarmslotsize + houroffset] = freeslotmark;
  }
}

int findfreeslot(const AlarmBuffer& buffer) {
  for (std::size_t slot = 0; slot < alarmslotcount; ++slot)
    if (buffer[slot * alarmslotsize + minuteoffset] == freeslotmark) return static_cast<int>(slot);
  return -1;
}

void fillslot(AlarmBuffer& buffer, int slot, AlarmTime time,
              std::string_view meridiem, std::span<const char* const> words) {
  // `slot` is not checked: -1 from a full buffer would point outside it.
  unsigned char* base = buffer.data() + static_cast<std::size_t>(slot) * alarmslotsize;
  bool afternoon = !meridiem.empty() && downcase(static_cast<unsigned char>(meridiem[0])) == 'p';

  // The 24-hour clock: 12 before noon is 0, 12 after noon stays 12.
  int hour = time.hour;
  // With "p", 2 becomes 14 and 0 becomes 12, so 0:30 and 12:30 are stored alike.
  if (hour == 12)
    hour = afternoon ? 12 : 0;
  else if (afternoon)
    hour += 12;
  base[minuteoffset] = static_cast<unsigned char>(time.minute);
  base[houroffset] = static_cast<unsigned char>(hour);

  // The display keeps the hour as typed; both numbers have at most two
  // digits, so the text takes exactly six bytes.
  char display[displaysize + 1];
  std::snprintf(display, sizeof display, "%02d%02d%cM", time.hour, time.minute, afternoon ? 'P' : 'A');
  putclipped(base, displayoffset, std::string_view(display, displaysize));

  std::size_t pos = descriptionoffset;
  for (const char* word : words) {
    pos = putclipped(base, pos, word);
    pos = putclipped(base, pos, " ");
  }
  // Together with the blank after the last word this makes the pair at which alarmdescription
  // stops, ahead of any older text.
  putclipped(base, pos, " ");
}

int addalarm(AlarmBuffer& buffer, AlarmTime time, std::string_view meridiem,
             std::span<const char* const> words) {
  int slot = findfreeslot(buffer);
  if (slot >= 0) fillslot(buffer, slot, time, meridiem, words);
  return slot;
}

int alarmhour(unsigned char hourbyte) {
  if (hourbyte < 24) return hourbyte;
  if (hourbyte == 24) return 12;
  return -1;
}

std::string alarmdescription(const unsigned char* slot) {
  std::string text;
  for (std::size_t pos = descriptionoffset; pos < alarmslotsize; ++pos) {
    const unsigned char c = slot[pos];
    // A single blank belongs to the text. The end-of-slot test comes first, so the byte behind the
    // slot is never read.
    if (c == ' ' && (pos + 1 == alarmslotsize || slot[pos + 1] == ' ')) break;
    text += iscontrol(c) ? '?' : static_cast<char>(c);
  }
  return text;
}

std::vector<Alarm> readalarms(const AlarmBuffer& buffer) {
  std::vector<Alarm> alarms;
  for (std::size_t slot = 0; slot < alarmslotcount; ++slot) {
    const unsigned char* base = buffer.data() + slot * alarmslotsize;
    if (base[minuteoffset] == freeslotmark) continue;
    Alarm alarm;
    alarm.slot = static_cast<int>(slot);
    alarm.hour = alarmhour(base[houroffset]);
    alarm.minute = base[minuteoffset] < 60 ? base[minuteoffset] : -1;
    // Hour 14 with minute byte 75 gives -1 for both, yet the alarm is still returned with its slot
    // and description.
    if (!alarm.valid()) alarm.hour = alarm.minute = -1;
    alarm.description = alarmdescription(base);
    alarms.push_back(std::move(alarm));
  }
  return alarms;
}

void freealarm(AlarmBuffer& buffer, int slot) {
  buffer[static_cast<std::size_t>(slot) * alarmslotsize + minuteoffset] = freeslotmark;
}
