// The records of a data file's bytes, as the load and the walk of the
// login report (store/filescan.h) both take them: where a record ends, and
// how its fields are read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/records.h"

// Longest record one read takes; the rest of a longer line is read next as
// a record of its own.
constexpr std::size_t maxread = 179;

// Whether a character is a control character: a code below 32, or 127.
// The line ends CR and LF are two of them.
constexpr bool iscontrol(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 32 || code == 127;
}

#if defined(__SSE2__)
// The control characters among the 16 characters at p, one bit each.
inline unsigned controlmask16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // v <= 31 exactly where the unsigned minimum of v and 31 is v.
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(31)), v);
  return unsigned(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(127)))));
}

// The same for the 64 characters at p.
inline uint64_t controlmask64(const char* p) {
  return uint64_t(controlmask16(p)) | uint64_t(controlmask16(p + 16)) << 16 | uint64_t(controlmask16(p + 32)) << 32 |
         uint64_t(controlmask16(p + 48)) << 48;
}
#endif

// The place of the first control character among the size characters at
// p, or size. A record's end is its first control character in nearly
// every file, so one look finds the end and tells that the text holds no
// other (no NUL, tab or escape). Where SSE2 is, the first 64 characters
// are looked at in one go, without a branch for each 16 of them: nearly
// every record ends within them.
inline std::size_t firstcontrol(const char* p, std::size_t size) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size >= 64) {
    if (const uint64_t mask = controlmask64(p); mask != 0) return std::size_t(__builtin_ctzll(mask));
    i = 64;
  }
  for (; i + 16 <= size; i += 16)
    if (const unsigned mask = controlmask16(p + i); mask != 0) return i + std::size_t(__builtin_ctz(mask));
#endif
  for (; i < size; ++i)
    if (iscontrol(p[i])) return i;
  return size;
}

// Hands out the records of a data file's bytes. A line ends with LF, CR LF
// or a lone CR (files from any system load whole); the line end is counted
// as the one character it was on the old system, so a file with CR LF or CR
// reads exactly as the same file with LF.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  // False at the end of the bytes.
  bool next(std::string_view& record) {
    bool control;
    return next(record, control);
  }

  // The same; control tells whether the record holds a control character.
  bool next(std::string_view& record, bool& control) {
    if (pos_ == bytes_.size()) return false;
    const char* start = bytes_.data() + pos_;
    const std::size_t available = bytes_.size() - pos_;
#if defined(__SSE2__)
    // Nearly every record: an LF within 64 characters, and no other control
    // character before it.
    if (available >= 64) {
      if (const uint64_t mask = controlmask64(start); mask != 0) {
        const std::size_t end = std::size_t(__builtin_ctzll(mask));
        if (start[end] == '\n') {
          record = std::string_view(start, end);
          control = false;
          pos_ += end + 1;
          return true;
        }
      }
    }
#endif
    // A line end within reach: at most maxread characters before an LF or
    // a lone CR, or maxread - 1 before a CR LF.
    const std::size_t window = std::min(available, maxread + 1);
    const std::size_t firstat = firstcontrol(start, window);
    std::size_t end = firstat;
    while (end < window && start[end] != '\n' && start[end] != '\r') ++end;
    std::size_t take, consumed;
    if (end + 1 < window && start[end] == '\r' && start[end + 1] == '\n') {
      take = end;
      consumed = end + 2;
    } else if (end < std::min(window, maxread)) {
      take = end;
      consumed = end + 1;
    } else {
      // No line end within maxread characters: the first maxread form a
      // record of their own and the rest is read next.
      take = consumed = std::min(available, maxread);
    }
    record = std::string_view(start, take);
    control = firstat < take;
    pos_ += consumed;
    return true;
  }

  // How many characters are not read yet.
  std::size_t left() const { return bytes_.size() - pos_; }

  // The next record again, as an earlier reader of the same bytes found it:
  // take characters, with no control character but its line end, which
  // is not looked for again.
  std::string_view again(std::size_t take) {
    const std::string_view record(bytes_.data() + pos_, take);
    pos_ += take;
    // A record of maxread characters is the first part of a longer line.
    if (take < maxread && pos_ < bytes_.size()) {
      // Without a branch on the kind of line end.
      const std::size_t after = std::min(pos_ + 1, bytes_.size() - 1);
      pos_ += 1 + std::size_t((bytes_[pos_] == '\r') & (after > pos_) & (bytes_[after] == '\n'));
    }
    return record;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// A date record is taken from this many characters on; the rest is ignored.
constexpr std::size_t DATERECORD = 43;
// Where the dates of a date record begin, eight columns each, counted from
// its "d"; the two flags follow them.
constexpr std::size_t STARTEDCOLUMN = 1;
constexpr std::size_t ENDEDCOLUMN = 9;
constexpr std::size_t CURDUECOLUMN = 17;
constexpr std::size_t SCHEDSTARTCOLUMN = 25;
constexpr std::size_t ORIGDUECOLUMN = 33;
constexpr std::size_t FLAGSCOLUMN = 41;

// A field's text from a record, cut to the field.
inline void taketext(char* field, std::size_t size, std::string_view text) {
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The part of a record's text a task keeps (tasktextof): a text that holds
// no control character (control false) holds no NUL to look for.
inline std::string_view keptext(std::string_view text, bool control) {
  return control ? tasktextof(text) : text.substr(0, TASKTEXTMAX);
}

inline void takedate(char (&date)[9], const char* columns) {
  std::memcpy(date, columns, 8);
  date[8] = '\0';
}

// A flag column: the code of its character less that of "0".
inline int16_t takeflag(char c) { return int16_t(static_cast<unsigned char>(c) - '0'); }

// The five dates and two flags of a date record of DATERECORD characters or more.
inline void takedates(Task& task, std::string_view record) {
  takedate(task.started, record.data() + STARTEDCOLUMN);
  takedate(task.ended, record.data() + ENDEDCOLUMN);
  takedate(task.curdue, record.data() + CURDUECOLUMN);
  takedate(task.schedstart, record.data() + SCHEDSTARTCOLUMN);
  takedate(task.origdue, record.data() + ORIGDUECOLUMN);
  task.milestone = takeflag(record[FLAGSCOLUMN]);
  task.critical = takeflag(record[FLAGSCOLUMN + 1]);
}
