// The alarm file as alarmset writes it and alarmwatch reads it: exactly
// 300 bytes, five slots of 60 bytes, slot 0 first, no header. One slot:
//   offset 0      minute (0-59), or FFh when the slot is free
//   offset 1      hour on the 24-hour clock (FFh in a new file)
//   offsets 2-7   display text "%02d%02d%cM", e.g. "0230PM"
//   offsets 8-59  description: the words, each followed by one blank, then
//                 one more blank; the bytes behind keep what was there
// The functions here work on a buffer in memory only, so they take any
// file content; alarmio.h reads and writes the file on disk.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t alarmslotsize = 60;
constexpr std::size_t alarmslotcount = 5;
constexpr std::size_t alarmfilesize = alarmslotsize * alarmslotcount;
constexpr unsigned char freeslotmark = 0xFF;

// Where a slot's fields start.
constexpr std::size_t minuteoffset = 0;
constexpr std::size_t houroffset = 1;
constexpr std::size_t displayoffset = 2;
constexpr std::size_t displaysize = 6;
constexpr std::size_t descriptionoffset = 8;

using AlarmBuffer = std::array<unsigned char, alarmfilesize>;

struct AlarmTime {
  int hour;    // as typed, 0-99
  int minute;  // as typed, 0-99
};

// Reads "h:mm": one or two digits, ":", one or two digits, nothing else.
// 1 and the time when the text has that form, 0 otherwise.
int parsealarmtime(std::string_view text, AlarmTime& time);

// 1 when a clock shows the time: an hour of 0-12 (before or after noon)
// and a minute of 0-59; 0 otherwise.
int alarmtimeinrange(AlarmTime time);

// Five free slots: bytes 0 and 1 FFh, bytes 2-59 blanks.
void newalarmfile(AlarmBuffer& buffer);

// The first slot whose byte 0 is FFh, or -1 when all five are taken.
int findfreeslot(const AlarmBuffer& buffer);

// Fills slot `slot` (0-4) with the alarm. `meridiem` is the third argument
// of the command line: its first letter "p" or "P" means after noon,
// anything else before. A description that does not fit is cut at the end
// of the slot; no byte outside the slot changes.
void fillslot(AlarmBuffer& buffer, int slot, AlarmTime time,
              std::string_view meridiem, std::span<const char* const> words);

// Fills the first free slot; its number, or -1 (buffer unchanged) when the
// file is full.
int addalarm(AlarmBuffer& buffer, AlarmTime time, std::string_view meridiem,
             std::span<const char* const> words);

// A set slot as the watcher reads it.
struct Alarm {
  int slot = 0;     // 0-4
  int hour = -1;    // 0-23, -1 when the hour byte is no clock hour
  int minute = -1;  // 0-59, -1 when the minute byte is no clock minute
  std::string description;

  bool valid() const { return hour >= 0 && minute >= 0; }
};

// The set slots (byte 0 not FFh), in slot order.
std::vector<Alarm> readalarms(const AlarmBuffer& buffer);

// The hour byte on the 24-hour clock: 0-23 as they are, 24 (as older files
// store noon) is 12; -1 for anything else.
int alarmhour(unsigned char hourbyte);

// The description: the slot's text from offset 8 up to the two blanks that
// end it (or the end of the slot), control characters shown as "?".
std::string alarmdescription(const unsigned char* slot);

// Marks the slot free (byte 0 FFh) and leaves its other bytes.
void freealarm(AlarmBuffer& buffer, int slot);
