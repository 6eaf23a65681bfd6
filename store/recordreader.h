// The records of a data file's bytes, as the load and the walk of the
// login report (store/filescan.h) both take them: where a record ends, and
// how its fields are read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "store/records.h"

// Longest record one read takes; the rest of a longer line is read next as
// a record of its own.
constexpr std::size_t maxread = 179;

// Hands out the records of a data file's bytes. A line ends with LF, CR LF
// or a lone CR (files from any system load whole); the line end is counted
// as the one character it was on the old system, so a file with CR LF or CR
// reads exactly as the same file with LF.
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

  // False at the end of the bytes.
  bool next(std::string_view& record) {
    if (pos_ == bytes_.size()) return false;
    const char* start = bytes_.data() + pos_;
    const std::size_t available = bytes_.size() - pos_;
    // A line end within reach: at most maxread characters before an LF or
    // a lone CR, or maxread - 1 before a CR LF.
    const std::size_t window = std::min(available, maxread + 1);
    const std::size_t end = lineend(start, window);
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
    pos_ += consumed;
    return true;
  }

 private:
  // The place of the first CR or LF among the first size characters from
  // start (the reading position), or size. The next CR and the next LF are
  // each looked for once, up to the end of the bytes, and then kept until
  // the reading has passed them: a file without CR is searched for one just
  // once, however many lines it has.
  std::size_t lineend(const char*, std::size_t size) {
    const std::size_t first = std::min(nextof('\n', nextlf_), nextof('\r', nextcr_));
    return std::min(first - pos_, size);
  }

  std::size_t nextof(char c, std::size_t& cached) {
    if (cached != unsearched && cached >= pos_) return cached;
    const auto* found = static_cast<const char*>(std::memchr(bytes_.data() + pos_, c, bytes_.size() - pos_));
    cached = found == nullptr ? bytes_.size() : std::size_t(found - bytes_.data());
    return cached;
  }

  static constexpr std::size_t unsearched = std::size_t(-1);

  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t nextlf_ = unsearched;
  std::size_t nextcr_ = unsearched;
};

// A date record is taken from this many characters on; the rest is ignored.
constexpr std::size_t DATERECORD = 43;

// A field's text from a record, cut to the field.
inline void taketext(char* field, std::size_t size, std::string_view text) {
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

inline void takedate(char (&date)[9], const char* columns) {
  std::memcpy(date, columns, 8);
  date[8] = '\0';
}

// A flag column: the code of its character less that of "0".
inline int16_t takeflag(char c) { return int16_t(static_cast<unsigned char>(c) - '0'); }

// The five dates and two flags of a date record of DATERECORD characters or more.
inline void takedates(Task& task, std::string_view record) {
  takedate(task.started, record.data() + 1);
  takedate(task.ended, record.data() + 9);
  takedate(task.curdue, record.data() + 17);
  takedate(task.schedstart, record.data() + 25);
  takedate(task.origdue, record.data() + 33);
  task.milestone = takeflag(record[41]);
  task.critical = takeflag(record[42]);
}
